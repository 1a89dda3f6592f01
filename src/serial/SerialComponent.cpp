/*
 * Checks and stores a port's settings, then has the implementation put them on the line. A setter
 * for a line setting checks its code, stores it and calls ApplyLineSettings; DTR and RTS go
 * through ApplyModemLines, and only on a change. Both hooks take no arguments, so the value must
 * be stored first for the implementation to read it back through the getters.
 */
#include "serial/SerialComponent.h"

#include "serial/SerialDriver.h"

namespace quorva {

namespace {

// Both bounds are allowed: data bits take 2 and 3, while 4 throws "Invalid data bits code 4"
// before anything is stored.
void RequireCode(int value, int low, int high, const char* what) {
  if (value < low || value > high) {
    throw SerialError(std::string("Invalid ") + what + " code " + std::to_string(value));
  }
}

}  // namespace

void SerialComponent::SetPortIndex(int index) {
  if (IsOpen()) throw SerialError("The port is already open");
  portIndex_ = index;
}

void SerialComponent::SetRateCode(int code) {
  RequireCode(code, 0, kRateCodeCount - 1, "rate");
  rateCode_ = code;
  ApplyLineSettings();
}

void SerialComponent::SetDataBitsCode(int code) {
  RequireCode(code, serial_code::kDataBits7, serial_code::kDataBits8, "data bits");
  dataBitsCode_ = code;
  ApplyLineSettings();
}

void SerialComponent::SetParityCode(int code) {
  RequireCode(code, serial_code::kParityNone, serial_code::kParityOdd, "parity");
  parityCode_ = code;
  ApplyLineSettings();
}

void SerialComponent::SetStopBitsCode(int code) {
  RequireCode(code, serial_code::kStopBits1, serial_code::kStopBits2, "stop bits");
  stopBitsCode_ = code;
  ApplyLineSettings();
}

void SerialComponent::SetFlowMode(int mode) {
  RequireCode(mode, serial_code::kFlowNone, serial_code::kFlowRtsCts, "flow control");
  flowMode_ = mode;
  ApplyLineSettings();
}

// The receive path sets RTS for every character it takes; the line itself only needs telling
// when it changes (an open port is given both lines as it opens).
void SerialComponent::SetDtrLine(bool raised) {
  if (dtr_ == raised) return;
  dtr_ = raised;
  ApplyModemLines();
}

void SerialComponent::SetRtsLine(bool raised) {
  if (rts_ == raised) return;
  rts_ = raised;
  ApplyModemLines();
}

void SerialComponent::RequireOpen() const {
  if (!IsOpen()) throw SerialError("Operation valid only when the port is open");
}

std::function<void()> SerialComponent::TakeOpenSettled() {
  std::function<void()> then = std::move(whenOpenSettles_);
  // A moved-from std::function may still hold something, so it is emptied here to make the
  // callback run once.
  whenOpenSettles_ = nullptr;
  return then;
}

double CharacterSeconds(const SerialComponent& port) {
  const int bitsPerSecond = BitsPerSecond(port.RateCode());
  if (bitsPerSecond <= 0) return 0;
  const LineSettings framing{.bitsPerSecond = bitsPerSecond,
                             .dataBits = port.DataBitsCode() == serial_code::kDataBits7 ? 7 : 8,
                             .parityCode = port.ParityCode(),
                             .stopBits = port.StopBitsCode() == serial_code::kStopBits2 ? 2 : 1};
  // At 9600 with 8 data bits, no parity and 1 stop bit: 10 bits / 9600, about 1.04 ms.
  return static_cast<double>(FrameBits(framing)) / bitsPerSecond;
}

}  // namespace quorva
