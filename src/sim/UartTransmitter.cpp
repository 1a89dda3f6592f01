/*
 * Puts a whole character on the wire when it starts, as level changes at later moments, and
 * remembers when its stop bits end. Start() needs at least one byte queued.
 */
#include "sim/UartTransmitter.h"

namespace quorva::sim {

void UartTransmitter::DiscardAll() {
  urgent_.clear();
  queue_.clear();
}

std::uint8_t UartTransmitter::Start(Ticks at, const Framing& framing, Wire& wire) {
  std::deque<std::uint8_t>& from = urgent_.empty() ? queue_ : urgent_;
  const std::uint8_t byte = from.front();
  from.pop_front();

  const Ticks bit = framing.BitTicks();
  Ticks t = at;
  wire.Drive(t, false);
  t += bit;
  for (int i = 0; i < framing.dataBits; ++i) {
    wire.Drive(t, ((byte >> i) & 1) != 0);
    t += bit;
  }
  if (framing.parity != Parity::kNone) {
    wire.Drive(t, framing.ParityBitFor(byte));
    t += bit;
  }
  wire.Drive(t, true);
  // With 8 data bits, no parity and 1 stop bit, this is 10 bits after the start.
  characterEnd_ = t + framing.stopBits * bit;
  return byte;
}

}  // namespace quorva::sim
