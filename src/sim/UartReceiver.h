#pragma once

#include <cstdint>
#include <optional>

#include "sim/Framing.h"
#include "sim/SimTime.h"
#include "sim/Wire.h"

namespace quorva::sim {

// A character as the receiving UART took it off the wire, errors and all.
struct ReceivedCharacter {
  std::uint8_t byte = 0;
  bool framingError = false;  // the stop bit was sampled at space
  bool parityError = false;
};

// The receiving half of a UART, sampling the wire as a real one does: it waits for a falling edge,
// checks half a bit later that the start bit is still there, samples each data bit and the parity
// bit in its middle, samples the (first) stop bit and delivers the character there whatever its
// errors, then looks for the next falling edge from that sample on. A line held at space (a
// break) thus gives one 0 byte and nothing more until it has returned to mark.
//
// The framing is taken at each falling edge, so a change of settings applies from the next start
// bit. With seven data bits the byte is those seven bits, bit 7 clear.
class UartReceiver {
 public:
  explicit UartReceiver(Ticks now) : huntFrom_(now) {}

  // When the receiver next has something to do, kNever when it waits for an edge that is not on
  // the wire yet.
  Ticks NextStep(Wire& wire) const;

  // Does what is due at the given moment, which NextStep gave; the character completed there, if
  // one was.
  std::optional<ReceivedCharacter> Step(Ticks at, Wire& wire, const Framing& framing);

 private:
  enum class Phase { kHunting, kStartBit, kCharacter };

  ReceivedCharacter Sample(Wire& wire) const;

  Phase phase_ = Phase::kHunting;
  Ticks huntFrom_;
  Ticks edge_ = 0;
  Framing framing_;
};

}  // namespace quorva::sim
