#pragma once

#include <cstdint>
#include <deque>

#include "sim/Framing.h"
#include "sim/SimTime.h"
#include "sim/Wire.h"

namespace quorva::sim {

// The sending half of a UART: a queue of bytes shifted out one character at a time, each as a
// start bit (space), the data bits least significant first, the parity bit if any and the stop
// bits (mark), the line resting at mark between characters. Whether flow control lets the next
// character start is for its owner to decide.
class UartTransmitter {
 public:
  void Queue(std::uint8_t byte) { queue_.push_back(byte); }
  // Goes out before every byte queued, as flow control characters do.
  void QueueUrgent(std::uint8_t byte) { urgent_.push_back(byte); }
  // Forgets the ordinary queued bytes; a character already on the wire finishes, and flow
  // control characters still go out.
  void Discard() { queue_.clear(); }
  // Forgets every queued byte.
  void DiscardAll();

  int Queued() const { return static_cast<int>(urgent_.size() + queue_.size()); }
  bool IsShifting(Ticks now) const { return now < characterEnd_; }
  bool NextIsUrgent() const { return !urgent_.empty(); }
  // The earliest moment the next character can start, as far as the last one is concerned (it
  // cannot start before the present either); kNever when nothing is queued.
  Ticks EarliestStart() const { return Queued() == 0 ? kNever : characterEnd_; }

  // Takes the next byte and drives its character onto the wire from the given moment at the given
  // framing; returns the byte.
  std::uint8_t Start(Ticks at, const Framing& framing, Wire& wire);

 private:
  std::deque<std::uint8_t> urgent_;
  std::deque<std::uint8_t> queue_;
  Ticks characterEnd_ = 0;
};

}  // namespace quorva::sim
