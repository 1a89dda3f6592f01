/*
 * Joins a receiver and a transmitter into one end of the line at a shared framing. A receive step
 * hands a completed character to OnReceived(); a transmit step starts one and reports it to
 * OnStarted().
 */
#include "sim/UartEnd.h"

#include <algorithm>

#include "sim/SimLine.h"

namespace quorva::sim {

UartEnd::UartEnd(SimLine& line, const Framing& framing)
    : line_(line), framing_(framing), receiver_(line.Now()) {}

Ticks UartEnd::Now() const {
  return line_.Now();
}

void UartEnd::ReceiveStep(Ticks at, Wire& in) {
  if (const auto character = receiver_.Step(at, in, framing_)) OnReceived(*character, at);
}

Ticks UartEnd::NextTransmitStep() const {
  const Ticks earliest = transmitter_.EarliestStart();
  if (earliest == kNever) return kNever;
  // Urgent bytes skip MayStart(), so a held end can still send its own flow control.
  if (!transmitter_.NextIsUrgent() && !MayStart()) return kNever;
  return std::max(earliest, Now());
}

void UartEnd::TransmitStep(Ticks at, Wire& out) {
  // Asked before Start(), which removes the byte in question.
  const bool urgent = transmitter_.NextIsUrgent();
  const std::uint8_t byte = transmitter_.Start(at, framing_, out);
  OnStarted(byte, urgent);
}

}  // namespace quorva::sim
