#pragma once

#include <cstdint>

namespace quorva::vcnc {

// The line into the control, as its UART sees it: characters come off it one character time
// apart and never faster, however many the sender has already written into the pseudo-terminal.
// What waits there is still on its way down the line, as it would be in a real line's sender, and
// the sender's further writes wait behind it.
//
// A control that was not scheduled for long (stopped, or on a machine far too busy) took nothing
// off the line in that time: the line stalls rather than hand it all over at once. The sender's
// bytes only wait a little longer.
//
// Times are seconds on a clock that does not go back.
class IncomingLine {
 public:
  struct Span {
    double from = 0;  // when the first character began
    double to = 0;    // when the last one ended
  };

  explicit IncomingLine(double charactersPerSecond);

  // Nothing came down the line until now: it was empty, or the control held it.
  void Rest(double now);
  // How many characters can have come off the line by now, since the last one taken.
  std::int64_t Due(double now);
  // count characters were taken off the line, one after another from the end of the last.
  Span Took(std::int64_t count);

 private:
  double characterTime_;
  // The longest time a look may reach back: longer, and the line stalled.
  double longestLook_;
  double until_ = 0;
  bool started_ = false;
};

}  // namespace quorva::vcnc
