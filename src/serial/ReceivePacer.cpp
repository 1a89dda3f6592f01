#include "serial/ReceivePacer.h"

#include "common/Logging.h"
#include "serial/ReceiveLimits.h"

namespace quorva {

void ReceivePacer::SetSenderReleased(bool released) {
  try {
    port_.SetRtsLine(released);
    if (released != senderReleased_) {
      port_.SendByte(released ? serial_code::kXon : serial_code::kXoff);
      qCDebug(lcSerial) << (released ? "released the sending CNC (RTS up, Xon)"
                                     : "held the sending CNC (RTS down, Xoff)");
    }
    senderReleased_ = released;
  } catch (const SerialError& error) {
    // A closed or failing port: the CNC cannot be told anything, and the flag stays as it was.
    qCDebug(lcSerial) << "the sending CNC could not be" << (released ? "released:" : "held:")
                      << error.what();
  }
}

void ReceivePacer::Restart() {
  SetSenderReleased(false);
  SetSenderReleased(true);
}

void ReceivePacer::Hold(int waiting) {
  if (senderReleased_) {
    qCDebug(lcSerial) << "holding the sending CNC with" << waiting << "bytes waiting";
    waitingAtHold_ = waiting;
    readSinceHold_ = 0;
  }
  SetSenderReleased(false);
}

bool ReceivePacer::HeldControlSendsOn(int waiting) const {
  if (senderReleased_) return false;
  const qint64 sentSinceHold = waiting + readSinceHold_ - waitingAtHold_;
  return sentSinceHold > kHeldArrivalAllowance;
}

bool ReceivePacer::Pace() {
  const int waiting = port_.InCount();
  if (waiting > ReceiveLimits::kHoldAbove) Hold(waiting);
  if (waiting < ReceiveLimits::kReleaseBelow) SetSenderReleased(true);
  // Input that piled up because the program itself was late to hold the control (a busy
  // machine, a burst from a pseudo-terminal or a device server) is all kept; only a control that
  // goes on sending once held loses what waits.
  return waiting > kDiscardAbove && HeldControlSendsOn(waiting);
}

void ReceivePacer::ReleaseWhenDrained() {
  if (port_.InCount() < port_.InLimit()) SetSenderReleased(true);
}

}  // namespace quorva
