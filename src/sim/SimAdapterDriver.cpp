/*
 * Carries output from a bounded system queue through the adapter's buffer to the line, and input
 * back, in virtual time. Write fills the queue and TopUpAdapter moves on what the adapter has room
 * for, again whenever a character starts. AfterTimePassed follows the clock, gathers news in the
 * pending flags and schedules Deliver, which calls the component's events. Setting changes are
 * stored first, and ApplySettings then sets the whole line from the stored values.
 */
#include "sim/SimAdapterDriver.h"

#include <algorithm>
#include <utility>

#include "serial/SerialComponent.h"
#include "sim/PortEnd.h"

namespace quorva::sim {

namespace {

Parity ParityOf(int code) {
  switch (code) {
    case serial_code::kParityEven:
      return Parity::kEven;
    case serial_code::kParityOdd:
      return Parity::kOdd;
    default:
      return Parity::kNone;
  }
}

bool IsLineRate(int bitsPerSecond) {
  return bitsPerSecond > 0 && 115200 % bitsPerSecond == 0;
}

}  // namespace

SimAdapterDriver::SimAdapterDriver(SimHub& hub, int adapterBufferBytes)
    : hub_(hub),
      adapterBuffer_(adapterBufferBytes),
      followId_(hub.Clock().Follow([this](Ticks) { AfterTimePassed(); })) {}

SimAdapterDriver::~SimAdapterDriver() {
  // Unfollowed first, so that the clock no longer calls into a driver being taken down.
  hub_.Clock().Unfollow(followId_);
  Close();
}

bool SimAdapterDriver::Open(int portIndex, const LineSettings& settings) {
  // Closing first gives back a line still held from an earlier Open, and means that a failed Open
  // leaves the driver closed.
  Close();
  errorText_.clear();
  deviceName_ = QStringLiteral("COM%1").arg(portIndex + 1);
  SimLine* line = hub_.LineAt(portIndex);
  if (line == nullptr || !line->IsPlugged()) {
    errorText_ = QStringLiteral("No such port");
  } else if (hub_.IsBusy(portIndex)) {
    errorText_ = QStringLiteral("The port is in use by another program");
  } else if (line->IsTaken()) {
    errorText_ = QStringLiteral("The port is already open");
  } else if (!IsLineRate(settings.bitsPerSecond)) {
    errorText_ = QStringLiteral("The adapter cannot run at %1 bit/s").arg(settings.bitsPerSecond);
  }
  if (!errorText_.isEmpty()) return false;
  line_ = line;
  open_ = true;
  settings_ = settings;
  line_->Take([this] { Lost(); });
  PortEnd& end = line_->ProgramEnd();
  end.Open();
  end.SetOnStarted([this] { TopUpAdapter(); });
  ApplySettings();
  return true;
}

void SimAdapterDriver::Close() {
  if (line_ != nullptr) {
    line_->ProgramEnd().SetOnStarted(nullptr);
    line_->Give();
  }
  line_ = nullptr;
  // Also reached after Lost, when line_ is already null: open_ and the pending flags are still
  // reset here.
  open_ = false;
  systemQueue_.clear();
  input_.clear();
  watchingRoom_ = inputPending_ = roomPending_ = lostPending_ = false;
}

// Needs a line: the callers check line_ or have just set it.
void SimAdapterDriver::ApplySettings() {
  PortEnd& end = line_->ProgramEnd();
  Framing framing;
  framing.bitsPerSecond = settings_.bitsPerSecond;
  framing.dataBits = settings_.dataBits;
  framing.parity = ParityOf(settings_.parityCode);
  framing.stopBits = settings_.stopBits;
  end.SetFraming(framing);
  end.SetFlow(settings_.hardwareFlow ? PortEnd::Flow::kRtsCts : PortEnd::Flow::kNone,
              serial_code::kXon, serial_code::kXoff);
  // Under hardware flow the driver holds RTS up itself while it has room, which here is always.
  end.SetModemLines(dtr_, settings_.hardwareFlow || rts_);
}

template <typename Change>
bool SimAdapterDriver::Set(Change change) {
  if (line_ == nullptr) return false;
  if (line_->RefusesSettings()) {
    errorText_ = QStringLiteral("The port refused the setting");
    return false;
  }
  // Runs after both checks, so a refused value never enters settings_, from where a later SetRts
  // or SetDtr would apply it.
  change();
  ApplySettings();
  return true;
}

bool SimAdapterDriver::SetRate(int bitsPerSecond) {
  if (!IsLineRate(bitsPerSecond)) {
    errorText_ = QStringLiteral("The adapter cannot run at %1 bit/s").arg(bitsPerSecond);
    return false;
  }
  return Set([&] { settings_.bitsPerSecond = bitsPerSecond; });
}

bool SimAdapterDriver::SetDataBits(int bits) {
  return Set([&] { settings_.dataBits = bits; });
}

bool SimAdapterDriver::SetParity(int parityCode) {
  return Set([&] { settings_.parityCode = parityCode; });
}

bool SimAdapterDriver::SetStopBits(int bits) {
  return Set([&] { settings_.stopBits = bits; });
}

bool SimAdapterDriver::SetHardwareFlow(bool on) {
  return Set([&] { settings_.hardwareFlow = on; });
}

bool SimAdapterDriver::SetRts(bool raised) {
  if (line_ == nullptr) return false;
  // Kept even under hardware flow, where ApplySettings raises RTS regardless: the stored value
  // counts again once that flow is turned off. Close does not reset it, so it also holds for the
  // next Open.
  rts_ = raised;
  ApplySettings();
  return true;
}

bool SimAdapterDriver::SetDtr(bool raised) {
  if (line_ == nullptr) return false;
  dtr_ = raised;
  ApplySettings();
  return true;
}

qint64 SimAdapterDriver::Write(const char* data, qint64 size) {
  if (line_ == nullptr) {
    errorText_ = QStringLiteral("Input/output error");
    return -1;
  }
  // May take less than offered, or nothing when the queue is full: with 4000 bytes queued and 200
  // offered it takes 96. The caller keeps the rest and can ask for word of room with WatchForRoom.
  const qint64 taken = std::min<qint64>(size, kSystemQueueBytes - systemQueue_.size());
  systemQueue_.append(data, taken);
  TopUpAdapter();
  return taken;
}

void SimAdapterDriver::TopUpAdapter() {
  if (line_ == nullptr) return;
  PortEnd& end = line_->ProgramEnd();
  // An adapter buffer of 16 with 10 bytes unstarted has room for 6, so 6 of 50 queued bytes move.
  // The character being shifted out takes no room.
  const qsizetype moved =
      std::min<qsizetype>(systemQueue_.size(), std::max(0, adapterBuffer_ - end.Unstarted()));
  for (qsizetype i = 0; i < moved; ++i) end.Send(static_cast<std::uint8_t>(systemQueue_[i]));
  systemQueue_.remove(0, moved);
}

QByteArray SimAdapterDriver::Read(qint64 max) {
  // Everything waiting at the line moves to input_ first, so bytes beyond max stay there in order
  // for the next Read. AfterTimePassed looks at the line and not at input_, so such a remainder
  // raises no inputArrived by itself.
  if (line_ != nullptr) input_ += line_->ProgramEnd().TakeInput();
  const QByteArray taken = input_.first(std::clamp<qint64>(max, 0, input_.size()));
  input_.remove(0, taken.size());
  return taken;
}

void SimAdapterDriver::FlushInput() {
  if (line_ != nullptr) line_->ProgramEnd().FlushInput();
  input_.clear();
}

void SimAdapterDriver::Lost() {
  // Must come before line_ is cleared, as it goes through that pointer. open_ stays true until
  // Close, although Write already fails, and input_ is kept so that bytes already fetched can
  // still be read.
  line_->ProgramEnd().SetOnStarted(nullptr);
  line_ = nullptr;
  systemQueue_.clear();
  lostPending_ = true;
}

void SimAdapterDriver::AfterTimePassed() {
  if (line_ != nullptr && line_->ProgramEnd().InCount() > 0) inputPending_ = true;
  if (watchingRoom_ && systemQueue_.size() < kSystemQueueBytes) {
    // One call of WatchForRoom gives one notice; the component has to ask again for the next.
    watchingRoom_ = false;
    roomPending_ = true;
  }
  // One delivery at a time is scheduled, and news that comes before it runs shares it.
  if (deliveryDue_ || !(inputPending_ || roomPending_ || lostPending_)) return;
  deliveryDue_ = true;
  // As an event loop would: at the next yield, not in the middle of a wait that does not yield.
  hub_.Clock().At(hub_.Clock().Elapsed(), [this, alive = std::weak_ptr<bool>(alive_)] {
    // The action stays with the clock even if the driver is destroyed meanwhile; alive_ goes with
    // the driver, so the expired pointer keeps this from being touched.
    if (alive.expired()) return;
    Deliver();
  });
}

void SimAdapterDriver::Deliver() {
  // Cleared before the callbacks, so that time passing inside one can schedule another delivery.
  deliveryDue_ = false;
  if (std::exchange(lostPending_, false)) {
    if (events_.lineLost) events_.lineLost(QStringLiteral("the adapter has been removed"));
    return;
  }
  // The flag is exchanged first, so it is cleared even when no callback is set. Input is tested
  // after the room callback returns, so a Close made there cancels that notice.
  if (std::exchange(roomPending_, false) && events_.roomForOutput) events_.roomForOutput();
  if (std::exchange(inputPending_, false) && events_.inputArrived) events_.inputArrived();
}

}  // namespace quorva::sim
