/*
 * Sorts arriving characters into flow control signals and input, and tells the transmitter when a
 * character may start. OnReceived sets or lifts the Xoff hold that MayStart consults, so the two
 * directions meet in heldByXoff_.
 */
#include "sim/PortEnd.h"

#include "sim/SimLine.h"

namespace quorva::sim {

void PortEnd::Open() {
  open_ = true;
  heldByXoff_ = false;
}

void PortEnd::Close() {
  open_ = false;
  heldByXoff_ = false;
  Transmitter().DiscardAll();
  input_.clear();
  SetModemLines(false, false);
}

void PortEnd::SetFlow(Flow flow, std::uint8_t xon, std::uint8_t xoff) {
  // Setting the same flow again keeps the hold, so a caller may repeat its settings in the middle
  // of a transfer.
  if (flow != flow_) heldByXoff_ = false;
  flow_ = flow;
  xon_ = xon;
  xoff_ = xoff;
}

void PortEnd::SetModemLines(bool dtr, bool rts) {
  SetDtrOut(dtr);
  SetRtsOut(rts);
}

void PortEnd::Send(std::uint8_t byte) {
  Transmitter().Queue(byte);
}

int PortEnd::OutCount() const {
  // With three bytes queued and one on the wire this is 4.
  return Transmitter().Queued() + (Transmitter().IsShifting(Now()) ? 1 : 0);
}

QByteArray PortEnd::TakeInput() {
  QByteArray taken;
  taken.swap(input_);
  return taken;
}

void PortEnd::OnReceived(const ReceivedCharacter& character, Ticks) {
  if (!open_) return;
  if (flow_ == Flow::kXonXoff) {
    if (character.byte == xoff_) {
      heldByXoff_ = true;
      return;
    }
    if (character.byte == xon_) {
      heldByXoff_ = false;
      return;
    }
  }
  // Tested after Xon and Xoff, which therefore still work when the input is full.
  if (input_.size() >= inBufferSize_) {
    ++overruns_;
    return;
  }
  input_.append(static_cast<char>(character.byte));
}

bool PortEnd::MayStart() const {
  if (!open_) return false;
  switch (flow_) {
    case Flow::kNone:
      return true;
    case Flow::kXonXoff:
      return !heldByXoff_;
    case Flow::kRtsCts:
      return Line().Cnc().RtsOut();
  }
  return true;
}

void PortEnd::OnStarted(std::uint8_t, bool) {
  if (onStarted_) onStarted_();
}

}  // namespace quorva::sim
