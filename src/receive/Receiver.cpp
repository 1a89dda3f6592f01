#include "receive/Receiver.h"

#include "common/Logging.h"

namespace quorva {

namespace {

constexpr int kBandStep = 100;

}  // namespace

Receiver::Receiver(SerialComponent& port, const MachineTable& machines, PortControl& control,
                   ReceiveEditorView& editor, TransmitView& transmit)
    : port_(port),
      machines_(machines),
      control_(control),
      editor_(editor),
      transmit_(transmit),
      timer_(TheClock().CreateTicker(kTickMs, [this] { Tick(); })) {}

void Receiver::StartReceive() {
  scanMode_ = false;
  RunReceive();
}

void Receiver::RunReceive() {
  // Whatever a receive before left unprocessed (its port went away mid-chunk) belongs to it.
  DropChunk();
  transmit_.ProgressBar().SetValue(0);
  transmit_.ProgressBar().Hide();
  transmit_.Percent().SetText(QStringLiteral("0%"));
  transmit_.Percent().Hide();
  editor_.SetBandVisible(true);
  lineEnds_.Restart(machines_.HasCurrentMachine() &&
                    machines_.Current()[Field::MCCRLF] == u"ON");

  if (scanMode_) {
    if (scanDriver_ != nullptr) scanDriver_->RunScan();
  } else {
    // The program paces the CNC itself for the whole receive.
    try {
      port_.SetFlowMode(serial_code::kFlowNone);
      port_.SetDtrLine(true);
      port_.SetRtsLine(true);
    } catch (const SerialError& error) {
      // A port that refuses is reconfigured when the editor closes.
      qCInfo(lcTransfer) << "receive: the port refused its receive settings:" << error.what();
    }
    qCInfo(lcTransfer) << "receive: started";
    control_.SetSenderReleased(false);
    control_.SetSenderReleased(true);
    dataDiscarded_ = false;
    receiving_ = true;
    timer_->SetEnabled(true);
    editor_.ShowModal();
    receiving_ = false;
    qCInfo(lcTransfer) << "receive: the editor was closed" << (dataDiscarded_ ? "(input was discarded)" : "");
    control_.ConfigurePort();
  }
  timer_->SetEnabled(false);
  DropChunk();
}

void Receiver::Tick() {
  timer_->SetEnabled(false);
  if (scanMode_) {
    if (scanDriver_ != nullptr) scanDriver_->ScanStep();
  } else {
    // Each step on its own: a port error in one is handled, and the tick goes on with the next.
    Guarded("reading", [this] {
      if (rxPos_ == 0 && port_.ReadInput(rxChunk_) > 0) {
        rxPos_ = 1;
        readSinceHold_ += rxChunk_.size();
      }
    });
    Guarded("releasing", [this] {
      if (port_.InCount() < port_.InLimit()) control_.SetSenderReleased(true);
    });
    Guarded("processing", [this] { ProcessReceived(); });
  }
  // A tick that saw the editor close leaves the timer off: the receive is over.
  if (editor_.IsShown()) timer_->SetEnabled(true);
}

void Receiver::StopTimerAndBand() {
  timer_->SetEnabled(false);
  editor_.SetBandVisible(false);
}

std::optional<unsigned char> Receiver::NextReceivedChar() {
  if (rxPos_ > rxChunk_.size()) {
    rxPos_ = 0;
    return std::nullopt;
  }
  return static_cast<unsigned char>(rxChunk_[rxPos_++ - 1]);
}

void Receiver::AppendPending() {
  editor_.TextArea().AppendText(pendingText_);
  pendingText_.clear();
}

void Receiver::MoveBand() {
  const int width = editor_.Width();
  for (int picture = 1; picture <= 2; ++picture) {
    int left = editor_.BandLeft(picture) + kBandStep;
    if (left > width) left = -width;
    editor_.SetBandLeft(picture, left);
  }
}

void Receiver::DropChunk() {
  rxChunk_.clear();
  rxPos_ = 0;
  pendingText_.clear();
}

void Receiver::ShowOverflow() {
  qCInfo(lcTransfer) << "receive: the held control sent on; discarding" << port_.InCount()
                     << "waiting bytes";
  editor_.OverflowNote().Show();
  dataDiscarded_ = true;
  port_.FlushInput();
}

void Receiver::HandleError() {
  if (!port_.IsOpen()) return;
  try {
    port_.FlushInput();
  } catch (const SerialError&) {
    return;
  }
  dataDiscarded_ = true;
  if (editor_.IsShown()) editor_.OverflowNote().Show();
}

template <typename Step>
void Receiver::Guarded(const char* what, Step step) {
  try {
    step();
  } catch (const SerialError& error) {
    qCInfo(lcTransfer) << "receive:" << what << "failed:" << error.what();
    HandleError();
  }
}

void Receiver::HoldSender(int waiting) {
  if (control_.SenderReleased()) {
    qCDebug(lcTransfer) << "receive: holding the control with" << waiting << "bytes waiting";
    waitingAtHold_ = waiting;
    readSinceHold_ = 0;
  }
  control_.SetSenderReleased(false);
}

bool Receiver::HeldControlSendsOn(int waiting) const {
  if (control_.SenderReleased()) return false;
  const qint64 sentSinceHold = waiting + readSinceHold_ - waitingAtHold_;
  return sentSinceHold > kHeldArrivalAllowance;
}

void Receiver::PaceSender() {
  const int waiting = port_.InCount();
  if (waiting > ReceiveLimits::kHoldAbove) HoldSender(waiting);
  if (waiting < ReceiveLimits::kReleaseBelow) control_.SetSenderReleased(true);
  // Input that piled up because the program itself was late to hold the control (a busy
  // machine, a burst from a pseudo-terminal or a device server) is all kept; only a control that
  // goes on sending once held loses what waits.
  if (waiting > kDiscardAbove && HeldControlSendsOn(waiting)) ShowOverflow();
}

void Receiver::ProcessReceived() {
  if (!machines_.HasCurrentMachine()) return;
  // A chunk whose port has gone away is given up, as when the editor closes under it.
  if (!port_.IsOpen()) return DropChunk();
  MoveBand();
  Yield();
  if (!editor_.IsShown()) return DropChunk();
  for (;;) {
    if (rxPos_ < 1) {
      if (port_.InCount() < port_.InLimit()) control_.SetSenderReleased(true);
      if (!pendingText_.isEmpty()) AppendPending();
      return;
    }
    const std::optional<unsigned char> c = NextReceivedChar();
    if (!c) continue;
    const CharacterOutcome outcome = lineEnds_.Next(*c);
    pendingText_ += outcome.lineEnd;
    if (outcome.insertPending) AppendPending();
    if (outcome.keep) pendingText_ += *outcome.keep;

    PaceSender();
    Yield();
    if (!editor_.IsShown()) return DropChunk();
  }
}

}  // namespace quorva
