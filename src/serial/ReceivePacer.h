#pragma once

#include <QtGlobal>

#include "serial/SerialComponent.h"

namespace quorva {

// Holds and releases a control that sends a program to the program, on one port: RTS down and an
// Xoff to hold it, RTS up and an Xon to release it, by how much received input waits unread. The
// window's receive and a line served without a window pace a control by the same rules.
class ReceivePacer {
 public:
  // Waiting input above this, from a held control that sends on regardless, is discarded.
  static constexpr int kDiscardAbove = 6000;
  // What may still arrive after the hold from a control that obeys it: characters already on
  // their way through a device server, a socat pair or the pseudo-terminal's buffers, and
  // everything that came while the program could not run to send the Xoff in time. Waiting input
  // is discarded only once a held control has sent more than this: it is ignoring the hold.
  static constexpr int kHeldArrivalAllowance = 128 * 1024;

  explicit ReceivePacer(SerialComponent& port) : port_(port) {}

  // Holds (false) or releases (true) the control: RTS on every call, Xoff or Xon only on a change
  // of state. Errors of the port end it silently.
  void SetSenderReleased(bool released);
  bool SenderReleased() const { return senderReleased_; }
  // A fresh start (a receive begins, its text is cleared): a hold, then a release that the
  // control cannot miss.
  void Restart();

  // Bytes read out of the port: with what waits they tell how much a held control has sent.
  void NoteRead(qint64 bytes) { readSinceHold_ += bytes; }
  // The hold, release and overflow rules, after each character taken from the input. True when a
  // held control sends on regardless and what waits is to be discarded. Raises SerialError when
  // the port fails.
  bool Pace();
  // Releases a held control once fewer than InLimit bytes wait. Raises SerialError when the port
  // fails.
  void ReleaseWhenDrained();

 private:
  void Hold(int waiting);
  bool HeldControlSendsOn(int waiting) const;

  SerialComponent& port_;
  bool senderReleased_ = false;
  // Input waiting when the control was last held, and what has been read out since.
  int waitingAtHold_ = 0;
  qint64 readSinceHold_ = 0;
};

}  // namespace quorva
