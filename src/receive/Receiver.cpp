#include "receive/Receiver.h"

#include "common/Logging.h"
#include "record/PortSettingsText.h"

namespace quorva {

namespace {

constexpr int kBandStep = 100;

// Lines of received text: each CR LF, lone CR or lone LF ends one, and so does the end of a text
// that does not end with a line end.
qint64 CountLines(const QByteArray& text) {
  qint64 lines = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) {
      ++lines;
    }
  }
  if (!text.isEmpty() && !text.endsWith('\n') && !text.endsWith('\r')) ++lines;
  return lines;
}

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
    BeginRecord(TransferDirection::kPortScan);
    if (scanDriver_ != nullptr) scanDriver_->RunScan();
    EndRecord();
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
    BeginRecord(TransferDirection::kReceive);
    receiving_ = true;
    timer_->SetEnabled(true);
    editor_.ShowModal();
    receiving_ = false;
    qCInfo(lcTransfer) << "receive: the editor was closed" << (dataDiscarded_ ? "(input was discarded)" : "");
    TakeRest();
    KeepReceived();
    EndRecord();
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
    if (receiving_ && !portLost_ && !port_.IsOpen()) NotePortLost();
    // Each step on its own: a port error in one is handled, and the tick goes on with the next.
    Guarded("reading", [this] {
      if (rxPos_ == 0 && port_.ReadInput(rxChunk_) > 0) {
        rxPos_ = 1;
        readSinceHold_ += rxChunk_.size();
        bytesRead_ += rxChunk_.size();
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
  if (receiving_) receivedText_ += pendingText_.toLatin1();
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
  discardedThisReceive_ = true;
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
  discardedThisReceive_ = true;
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

namespace quorva {

void Receiver::TakeRest() {
  QByteArray rest = rxPos_ >= 1 ? rxChunk_.mid(rxPos_ - 1) : QByteArray();
  try {
    if (port_.IsOpen()) {
      QByteArray waiting;
      bytesRead_ += port_.ReadInput(waiting);
      rest += waiting;
    }
  } catch (const SerialError&) {
    // A port gone away has nothing more to give.
  }
  QString text = pendingText_;
  for (const char c : rest) {
    const CharacterOutcome outcome = lineEnds_.Next(static_cast<unsigned char>(c));
    text += outcome.lineEnd;
    if (outcome.keep) text += *outcome.keep;
  }
  receivedText_ += text.toLatin1();
  DropChunk();
}

void Receiver::NotePortLost() {
  portLost_ = true;
  portLostReason_ = port_.LastError();
  qCInfo(lcTransfer) << "receive: the port was lost; keeping what came so far";
  TakeRest();
  KeepReceived();
}

void Receiver::KeepReceived() {
  if (recorder_ == nullptr || !record_ || record_->direction != TransferDirection::kReceive) return;
  if (receivedText_.isEmpty() || receivedText_.size() == keptSize_) return;
  const ReceiveArchive::Written written =
      recorder_->KeepReceived(record_->machineName, record_->start, receivedText_, keptAt_);
  keptAt_ = written.path;
  if (written.failure) {
    keepFailure_ = written.failure;
    return;
  }
  keptSize_ = receivedText_.size();
  keepFailure_.reset();
}

void Receiver::BeginRecord(TransferDirection direction) {
  receivedText_.clear();
  bytesRead_ = 0;
  discardedThisReceive_ = false;
  portLost_ = false;
  portLostReason_.clear();
  keptAt_.clear();
  keptSize_ = 0;
  keepFailure_.reset();
  record_.reset();
  if (!machines_.HasCurrentMachine()) return;
  TransferEntry entry;
  entry.start = TheClock().CurrentDateTime();
  entry.machineNumber = machines_.CurrentMachine();
  entry.machineName = machines_.Current()[Field::MCNAME];
  entry.direction = direction;
  entry.port = PortSettingsText(port_, machines_.Current()[Field::MCFLOW]);
  record_ = std::move(entry);
}

void Receiver::EndRecord(const QString& interruption) {
  if (!record_) return;
  TransferEntry entry = std::move(*record_);
  record_.reset();
  if (recorder_ == nullptr) return;
  entry.end = TheClock().CurrentDateTime();
  if (entry.direction == TransferDirection::kPortScan) {
    if (scanDriver_ != nullptr) entry.port = scanDriver_->ScanResultText();
  } else {
    entry.file = keptAt_;
    entry.bytes = bytesRead_;
    entry.lines = CountLines(receivedText_);
  }
  if (keepFailure_) {
    entry.result = TransferResult::kFailedToSave;
    entry.reason = *keepFailure_;
  } else if (portLost_) {
    entry.result = TransferResult::kLostPort;
    entry.reason = portLostReason_;
  } else if (discardedThisReceive_) {
    entry.result = TransferResult::kOverflow;
    entry.reason = QStringLiteral("received data was discarded: the control sent on after it was "
                                  "held, or the port reported an error");
  } else if (!interruption.isEmpty()) {
    entry.result = TransferResult::kStopped;
    entry.reason = interruption;
  }
  recorder_->Record(entry);
}

void Receiver::EndReceiveAtExit() {
  if (!record_) return;
  const QString closed = QStringLiteral("Quorva was closed during the receive");
  if (receiving_) {
    TakeRest();
    KeepReceived();
  }
  EndRecord(closed);
}

}  // namespace quorva
