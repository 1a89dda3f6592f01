/*
 * Turns wire levels into characters in three phases: find a falling edge, confirm the start bit,
 * then read the whole character back from the wire once its stop bit is due. NextStep() gives the
 * moment the current phase is due and Step() acts on it, so Step() must be called with that
 * moment.
 */
#include "sim/UartReceiver.h"

namespace quorva::sim {

Ticks UartReceiver::NextStep(Wire& wire) const {
  switch (phase_) {
    case Phase::kHunting:
      return wire.NextFallingEdge(huntFrom_);
    case Phase::kStartBit:
      return edge_ + framing_.BitTicks() / 2;
    // With 7 data bits and one parity bit this is 0.5 + 9 = 9.5 bits after the edge, the middle of
    // the stop bit.
    case Phase::kCharacter:
      return edge_ + framing_.BitTicks() / 2 +
             (framing_.dataBits + framing_.ParityBits() + 1) * framing_.BitTicks();
  }
  return kNever;
}

std::optional<ReceivedCharacter> UartReceiver::Step(Ticks at, Wire& wire, const Framing& framing) {
  switch (phase_) {
    case Phase::kHunting:
      edge_ = at;
      framing_ = framing;
      phase_ = Phase::kStartBit;
      return std::nullopt;
    case Phase::kStartBit:
      // A pulse shorter than half a bit is noise, not a start bit.
      phase_ = wire.LevelBefore(at) ? Phase::kHunting : Phase::kCharacter;
      huntFrom_ = at;
      return std::nullopt;
    case Phase::kCharacter:
      break;
  }
  const ReceivedCharacter character = Sample(wire);
  phase_ = Phase::kHunting;
  huntFrom_ = at;
  return character;
}

ReceivedCharacter UartReceiver::Sample(Wire& wire) const {
  const Ticks bit = framing_.BitTicks();
  // One and a half bits after the edge lies the middle of data bit 0.
  Ticks middle = edge_ + bit / 2 + bit;
  unsigned data = 0;
  for (int i = 0; i < framing_.dataBits; ++i, middle += bit) {
    if (wire.LevelBefore(middle)) data |= 1u << i;
  }
  ReceivedCharacter character;
  character.byte = static_cast<std::uint8_t>(data);
  if (framing_.parity != Parity::kNone) {
    character.parityError = wire.LevelBefore(middle) != framing_.ParityBitFor(data);
    middle += bit;
  }
  character.framingError = !wire.LevelBefore(middle);
  return character;
}

}  // namespace quorva::sim
