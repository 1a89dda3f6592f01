#pragma once

namespace quorva {

// Paces what is handed to the driver of a real line by the line's own time. The driver's count of
// its output queue leaves out a UART's FIFO and a USB adapter's buffer, hundreds of bytes between
// them, so it cannot tell what is still to go out; the line's rate and framing can. What has been
// handed over runs at most kLead of line time ahead of what the line can have sent (one character
// at a time where a character takes longer than that), and a byte counts as unsent until its line
// time has passed: after an Xoff only a few characters follow, and a sender waiting for the line to
// drain waits for the last stop bit.
//
// Times are seconds on any clock that does not go back.
class LinePacer {
 public:
  static constexpr double kLead = 0.002;

  // The time one character takes on the line: start bit, data bits, parity bit and stop bits at
  // the rate. 0 for a line without a rate (a pseudo-terminal): nothing is paced then.
  void SetCharacterTime(double seconds) { characterTime_ = seconds; }
  bool Paces() const { return characterTime_ > 0; }
  // Nothing handed over is on its way any more (the port was opened or closed).
  void Reset() { lineFreeAt_ = 0; }

  // How many bytes may be handed over now.
  int Room(double now) const;
  void Handed(int bytes, double now);
  // The driver says it still holds this many: they go out no sooner than their line time from now.
  void DriverHolds(int bytes, double now);
  // Bytes handed over whose line time has not passed.
  int Unsent(double now) const;
  // Seconds until the line will have sent everything handed over (0 when it has).
  double SecondsUntilSent(double now) const { return lineFreeAt_ > now ? lineFreeAt_ - now : 0; }

 private:
  double characterTime_ = 0;
  // When the line will have sent everything handed over, if it sends without a pause.
  double lineFreeAt_ = 0;
};

}  // namespace quorva
