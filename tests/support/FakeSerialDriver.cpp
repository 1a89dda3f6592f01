/*
 * Keeps a scripted serial line in plain members: opening and the setters record what was asked or
 * leave an error text, writes collect in written, and input waits in input_ until it is read.
 * Receive, GiveRoom and HangUp play the outside world and run the callbacks from SetEvents
 * directly, before they return.
 */
#include "support/FakeSerialDriver.h"

#include <algorithm>

namespace quorva {

void FakeSerialDriver::Receive(const QByteArray& bytes, bool announce) {
  input_ += bytes;
  if (announce && events_.inputArrived) events_.inputArrived();
}

void FakeSerialDriver::GiveRoom(qint64 bytes) {
  writeRoom = bytes;
  // A watch fires once. It is cleared before the callback, so a WatchForRoom call made inside the
  // callback is kept.
  if (watchingRoom && events_.roomForOutput) {
    watchingRoom = false;
    events_.roomForOutput();
  }
}

void FakeSerialDriver::HangUp() {
  writesFail = true;
  errorText_ = QStringLiteral("the device was removed or hung up");
  if (events_.lineLost) events_.lineLost(errorText_);
}

bool FakeSerialDriver::Open(int, const LineSettings& wanted) {
  const bool plain = wanted.dataBits == 8 && wanted.parityCode == 0 && wanted.stopBits == 1;
  if (!opens || (refusesFramingAtOpen && !plain)) {
    errorText_ = QStringLiteral("Invalid argument");
    return false;
  }
  settings = wanted;
  open_ = true;
  return true;
}

// The setters share this: change runs only when what is not in refused, so a refused setting keeps
// its old value.
template <typename Change>
bool FakeSerialDriver::Set(const char* what, Change change) {
  if (refused.contains(QLatin1String(what))) {
    errorText_ = QStringLiteral("Inappropriate ioctl for device");
    return false;
  }
  change();
  return true;
}

bool FakeSerialDriver::SetRate(int bitsPerSecond) {
  return Set("rate", [&] { settings.bitsPerSecond = bitsPerSecond; });
}

bool FakeSerialDriver::SetDataBits(int bits) {
  return Set("data bits", [&] { settings.dataBits = bits; });
}

bool FakeSerialDriver::SetParity(int parityCode) {
  return Set("parity", [&] { settings.parityCode = parityCode; });
}

bool FakeSerialDriver::SetStopBits(int bits) {
  return Set("stop bits", [&] { settings.stopBits = bits; });
}

bool FakeSerialDriver::SetHardwareFlow(bool on) {
  return Set("flow control", [&] { settings.hardwareFlow = on; });
}

bool FakeSerialDriver::SetRts(bool raised) {
  return Set("RTS", [&] { rts = raised; });
}

bool FakeSerialDriver::SetDtr(bool raised) {
  return Set("DTR", [&] { dtr = raised; });
}

qint64 FakeSerialDriver::Write(const char* data, qint64 size) {
  if (!open_ || writesFail) {
    if (errorText_.isEmpty()) errorText_ = QStringLiteral("Input/output error");
    return -1;
  }
  // A negative writeRoom sets no limit. With writeRoom 5 and size 8, 5 bytes are taken and 0
  // remain; the next write returns 0, which is not the -1 of a failure.
  const qint64 taken = writeRoom < 0 ? size : std::min(size, writeRoom);
  if (writeRoom >= 0) writeRoom -= taken;
  written.append(data, taken);
  return taken;
}

QByteArray FakeSerialDriver::Read(qint64 max) {
  // The clamp keeps first() within the queue: a negative max takes nothing, a large one takes all
  // there is.
  const QByteArray taken = input_.first(std::clamp<qint64>(max, 0, input_.size()));
  input_.remove(0, taken.size());
  return taken;
}

}  // namespace quorva
