/*
 * Plays the control's side of the line. Arriving bytes are recorded and sorted into flow control,
 * lost or buffered, and timed reads drain the buffer. UpdateHolds() runs again when the buffer
 * level, the pacing or a test hold changes, and turns them into Xoff, Xon or RTS. For sending,
 * MayStart() applies the PC's holds and OnStarted() counts characters and refills a repeating
 * punch.
 */
#include "sim/VirtualCnc.h"

#include <algorithm>

#include "sim/SimLine.h"

namespace quorva::sim {

VirtualCnc::VirtualCnc(SimLine& line, const Framing& framing) : UartEnd(line, framing) {
  SetRtsOut(true);
  SetDtrOut(true);
}

VirtualCnc& VirtualCnc::Buffer(int size, int highMark, int lowMark) {
  bufferSize_ = size;
  highMark_ = highMark;
  lowMark_ = lowMark;
  readsInstantly_ = false;
  UpdateHolds();
  return *this;
}

VirtualCnc& VirtualCnc::ReadsAt(int bytesPerSecond) {
  readsInstantly_ = false;
  // At 100 bytes/s a read falls every 92,160 ticks.
  readInterval_ = bytesPerSecond > 0 ? kTicksPerSecond / bytesPerSecond : 0;
  return *this;
}

VirtualCnc& VirtualCnc::ReadsInstantly() {
  readsInstantly_ = true;
  buffered_ = 0;
  UpdateHolds();
  return *this;
}

VirtualCnc& VirtualCnc::PacesBy(CncPacing pacing) {
  pacing_ = pacing;
  UpdateHolds();
  return *this;
}

VirtualCnc& VirtualCnc::ObeysXoff(bool obeys, int reactionCharacters) {
  obeysXoff_ = obeys;
  xoffReaction_ = reactionCharacters;
  if (!obeys) heldByXoff_ = false;
  return *this;
}

VirtualCnc& VirtualCnc::ObeysCts(bool obeys) {
  obeysCts_ = obeys;
  return *this;
}

void VirtualCnc::Hold(HoldBy by) {
  heldByTest_ = true;
  testHold_ = by;
  UpdateHolds();
}

void VirtualCnc::Release() {
  heldByTest_ = false;
  UpdateHolds();
}

void VirtualCnc::HoldFor(int ms, HoldBy by) {
  Hold(by);
  // Release() ends whatever test hold stands when the timer fires, even one begun after this call.
  timers_.emplace(Now() + Milliseconds(ms), [this] { Release(); });
}

void VirtualCnc::Send(const QByteArray& bytes) {
  for (const char byte : bytes) Transmitter().Queue(static_cast<std::uint8_t>(byte));
}

void VirtualCnc::SendStartSignal() {
  Transmitter().Queue(kXon);
}

void VirtualCnc::Punch(const QByteArray& text, bool repeat) {
  punchText_ = text;
  repeating_ = repeat && !text.isEmpty();
  Send(text);
}

void VirtualCnc::StopSending() {
  repeating_ = false;
  Transmitter().Discard();
}

QByteArray VirtualCnc::ReceivedBytes() const {
  QByteArray bytes;
  bytes.reserve(static_cast<qsizetype>(received_.size()));
  for (const ReceivedByte& record : received_) bytes.append(static_cast<char>(record.value));
  return bytes;
}

QByteArray VirtualCnc::KeptBytes() const {
  QByteArray bytes;
  for (const ReceivedByte& record : received_) {
    if (record.fate == ReceivedByte::Fate::kBuffered) bytes.append(static_cast<char>(record.value));
  }
  return bytes;
}

Ticks VirtualCnc::NextInnerStep() const {
  Ticks next = timers_.empty() ? kNever : timers_.begin()->first;
  // A read that fell due while the buffer was empty happens now, not in the past.
  if (buffered_ > 0 && readInterval_ > 0) next = std::min(next, std::max(nextReadAt_, Now()));
  return next;
}

void VirtualCnc::InnerStep(Ticks at) {
  if (!timers_.empty() && timers_.begin()->first <= at) {
    const std::function<void()> action = std::move(timers_.begin()->second);
    // Erased before the action runs, so the action can add timers without disturbing its own
    // entry.
    timers_.erase(timers_.begin());
    action();
    // One event per step: a read due at the same instant follows when the line asks again.
    return;
  }
  // With no timer due, the step came from a waiting byte, so buffered_ is above 0.
  --buffered_;
  nextReadAt_ = at + readInterval_;
  UpdateHolds();
}

void VirtualCnc::OnReceived(const ReceivedCharacter& character, Ticks at) {
  ReceivedByte& record = received_.emplace_back();
  record.value = character.byte;
  record.at = at;
  record.framingError = character.framingError;
  record.parityError = character.parityError;
  Take(record);
}

void VirtualCnc::Take(ReceivedByte& record) {
  if (obeysXoff_ && (record.value == kXoff || record.value == kXon)) {
    record.fate = ReceivedByte::Fate::kFlowControl;
    heldByXoff_ = record.value == kXoff;
    sentSinceXoff_ = 0;
    return;
  }
  // The fate stays kBuffered, so KeptBytes() includes this byte although buffered_ does not grow.
  if (readsInstantly_) return;
  if (bufferSize_ > 0 && buffered_ >= bufferSize_) {
    record.fate = ReceivedByte::Fate::kLost;
    ++overruns_;
    return;
  }
  ++buffered_;
  UpdateHolds();
}

void VirtualCnc::UpdateHolds() {
  // With marks 200 and 50 the hold begins at 201 bytes and ends at 49; in between it stays as it
  // was. A high mark of 0 begins no hold.
  if (buffered_ > highMark_ && highMark_ > 0) bufferHolds_ = true;
  if (buffered_ < lowMark_ || readsInstantly_) bufferHolds_ = false;

  const bool wantXoff = (heldByTest_ && testHold_ == HoldBy::kXoff) ||
                        (bufferHolds_ && pacing_ == CncPacing::kXonXoff);
  // Only a change sends a code, so overlapping test and buffer holds share one Xoff, and the Xon
  // waits until neither needs it.
  if (wantXoff != xoffOut_) {
    xoffOut_ = wantXoff;
    Transmitter().QueueUrgent(wantXoff ? kXoff : kXon);
    if (wantXoff) ++xoffsSent_;
  }
  const bool dropRts =
      (heldByTest_ && testHold_ == HoldBy::kRts) || (bufferHolds_ && pacing_ == CncPacing::kRts);
  SetRtsOut(!dropRts);
}

bool VirtualCnc::MayStart() const {
  // With a reaction of 2, two more ordinary characters start after the Xoff and the third waits.
  if (obeysXoff_ && heldByXoff_ && sentSinceXoff_ >= xoffReaction_) return false;
  if (obeysCts_ && !Line().ProgramEnd().RtsOut()) return false;
  return true;
}

void VirtualCnc::OnStarted(std::uint8_t, bool urgent) {
  if (urgent) return;
  ++charactersSent_;
  if (heldByXoff_) ++sentSinceXoff_;
  // The byte just started has left the queue, so an empty queue means it was the last; queuing the
  // text now lets the next copy follow without a gap.
  if (repeating_ && Transmitter().Queued() == 0) Send(punchText_);
}

}  // namespace quorva::sim
