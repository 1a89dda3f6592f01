#include "sim/UartTransmitter.h"

#include <algorithm>

namespace quorva::sim {

void UartTransmitter::NoteQueued(Ticks now) {
  if (Queued() == 0) queuedSince_ = now;
}

void UartTransmitter::Queue(std::uint8_t byte, Ticks now) {
  NoteQueued(now);
  queue_.push_back(byte);
}

void UartTransmitter::QueueUrgent(std::uint8_t byte, Ticks now) {
  NoteQueued(now);
  urgent_.push_back(byte);
}

void UartTransmitter::DiscardAll() {
  urgent_.clear();
  queue_.clear();
}

Ticks UartTransmitter::EarliestStart() const {
  if (Queued() == 0) return kNever;
  return std::max(characterEnd_, queuedSince_);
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
  characterEnd_ = t + framing.stopBits * bit;
  queuedSince_ = at;
  return byte;
}

}  // namespace quorva::sim
