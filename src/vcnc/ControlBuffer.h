#pragma once

#include <cstdint>

namespace quorva::vcnc {

// The input buffer of a drip-feeding control: it fills with what arrives and empties at the
// control's own pace. Paced by Xon/Xoff it asks for an Xoff once three quarters of it are taken
// and for an Xon once only a quarter is; paced by RTS/CTS it simply takes no more than it has room
// for, which on a pseudo-terminal holds the sender the way a dropped CTS does.
//
// A pseudo-terminal carries bytes at no line rate, and either end may be scheduled late: bytes the
// sender had sent before the Xoff can arrive in one go, beyond the buffer, and so can bytes it
// sent while the Xoff was still on its way through the kernel. Those are no fault of the sender
// and are taken as they come. What counts as an overrun is what the sender still sends once the
// room the buffer had left would have filled at the line rate (at least 50 ms after the Xoff),
// beyond that room: a real control would have lost it.
//
// Times are seconds on a clock that does not go back.
class ControlBuffer {
 public:
  enum class Pacing { kXonXoff, kRts };
  enum class Signal { kNone, kXoff, kXon };

  ControlBuffer(int size, double bytesPerSecond, Pacing pacing);

  // How many bytes it takes now: everything under Xon/Xoff, its free room under RTS/CTS.
  std::int64_t Room(double now);
  // Bytes arrived; returns the flow-control character to send now, if any.
  Signal Took(std::int64_t bytes, double now);
  // Time passes; returns the Xon to send once the buffer has emptied enough, if it is due.
  Signal Tick(double now);
  // Whether it is holding the sender (an Xoff out, no Xon yet).
  bool Holding() const { return holding_; }
  // Whether anything is left to empty.
  bool Empty(double now);

  std::int64_t Overruns() const { return overruns_; }
  // How often it has held the sender.
  int Holds() const { return holds_; }
  void ResetCounts() {
    overruns_ = 0;
    holds_ = 0;
  }

  int HighMark() const { return high_; }
  int LowMark() const { return low_; }

 private:
  void Drain(double now);

  int size_;
  int high_;
  int low_;
  double bytesPerSecond_;
  Pacing pacing_;
  double fill_ = 0;
  double drainedUntil_ = 0;
  bool started_ = false;
  bool holding_ = false;
  double xoffAt_ = 0;
  std::int64_t earlyAfterXoff_ = 0;
  std::int64_t lateAfterXoff_ = 0;
  std::int64_t overruns_ = 0;
  int holds_ = 0;
};

}  // namespace quorva::vcnc
