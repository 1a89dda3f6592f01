#pragma once

#include <cstdint>

namespace quorva::vcnc {

// The input buffer of a drip-feeding control: characters come into it off the line and leave it
// at the rate the machine uses the program. It holds the sender once three quarters of it are
// taken and releases it once only a quarter is: by Xoff and Xon, or by dropping and raising RTS.
// A character that comes while it is full is lost, as on a real control: an overrun. Under
// Xon/Xoff the line goes on bringing what the sender had already sent, and what it sends still,
// so a sender that runs far ahead of the line, or ignores the Xoff, overruns it; under RTS/CTS
// the control takes nothing from the line while it holds, so nothing is lost.
//
// The fill is counted as a flow, characters in and out per second, exactly between the times it
// is told of. A control that looks late at its line takes a span of characters at once, and the
// high mark may have been reached in the middle of it: those after the mark came before it could
// send its Xoff, and get room of their own, so that its own lateness is never the sender's
// overrun. Times are seconds on a clock that does not go back.
class ControlBuffer {
 public:
  enum class Signal { kNone, kHold, kRelease };

  ControlBuffer(int size, double consumedPerSecond);

  // count characters came off the line one after another, from the time from until the time
  // to; kHold when they took it to its high mark.
  Signal Arrived(std::int64_t count, double from, double to);
  // Time passes: kRelease once a holding buffer has emptied to its low mark.
  Signal Tick(double now);
  // How many characters it takes now before it is full.
  std::int64_t Room(double now);
  // Whether it holds the sender (an Xoff out or RTS down, not released yet).
  bool Holding() const { return holding_; }
  // Seconds from now until a holding buffer has emptied to its low mark.
  double SecondsUntilLow(double now);
  // Seconds from now until characters coming at inflowPerSecond take it to its high mark; a very
  // large number when they never do or it already holds.
  double SecondsUntilHigh(double now, double inflowPerSecond);

  std::int64_t Overruns() const;
  // How often it has held the sender.
  int Holds() const { return holds_; }
  void ResetCounts() {
    lost_ = 0;
    holds_ = 0;
  }

  int HighMark() const { return high_; }
  int LowMark() const { return low_; }

 private:
  // Empties it at the machine's rate until the time to.
  void Consume(double to);

  int size_;
  int high_;
  int low_;
  double consumedPerSecond_;
  double fill_ = 0;
  double time_ = 0;
  bool started_ = false;
  bool holding_ = false;
  // Room for what came after the mark before the control could hold the sender, while it holds.
  double lateRoom_ = 0;
  double lost_ = 0;
  int holds_ = 0;
};

}  // namespace quorva::vcnc
