#include "receive/Receiver.h"

#include "common/Logging.h"
#include "serial/PortLostText.h"
#include "serial/PortSettingsText.h"

namespace quorva {

namespace {

constexpr int kBandStep = 100;

const QString kStillSendingReason = QStringLiteral(
    "the receive editor was closed while the control was still sending (data had come within the "
    "last second)");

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
                   ReceiveEditorView& editor)
    : port_(port),
      machines_(machines),
      control_(control),
      editor_(editor),
      timer_(TheClock().CreateTicker(kTickMs, [this] { Tick(); })) {}

void Receiver::StartReceive(int machine) {
  // The operator is told why nothing opens, as Send tells it.
  const std::optional<QString> refused = control_.ClaimLine(machine);
  if (refused || !port_.IsOpen()) {
    const QString why = refused.value_or(kPortNotOpenText);
    qCInfo(lcTransfer).noquote() << "receive: refused:" << why;
    if (dialogs_ != nullptr) {
      dialogs_->ShowMessage(QStringLiteral("Can't receive"), why, MessageIcon::Warning,
                            MessageButtons::Ok);
    }
    return;
  }
  if (endScanMode_) endScanMode_();
  machine_ = machine;
  RunReceive();
}

void Receiver::RunReceive() {
  // Whatever a receive before left unprocessed (its port went away mid-chunk) belongs to it.
  DropChunk();
  if (resetProgress_) resetProgress_();
  editor_.SetBandVisible(true);
  lineEnds_.Restart(HasMachine() && machines_.Machine(machine_)[Field::MCCRLF] == u"ON");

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
  control_.Pacer().Restart();
  dataDiscarded_ = false;
  BeginRecord();
  receiving_ = true;
  timer_->SetEnabled(true);
  editor_.ShowModal();
  receiving_ = false;
  qCInfo(lcTransfer) << "receive: the editor was closed"
                     << (dataDiscarded_ ? "(input was discarded)" : "");
  // A port that went as the editor closed is recorded as lost all the same.
  if (!portLost_ && !port_.IsOpen()) MarkPortLost();
  TakeRest();
  KeepReceived();
  EndRecord(ControlStillSending() ? kStillSendingReason : QString());
  control_.ConfigurePort(machine_);
  timer_->SetEnabled(false);
  DropChunk();
}

void Receiver::Tick() {
  timer_->SetEnabled(false);
  if (!portLost_) {
    if (port_.IsOpen()) {
      // Each step on its own: a port error in one is handled, and the tick goes on with the next.
      Guarded("reading", [this] {
        if (rxPos_ == 0 && port_.ReadInput(rxChunk_) > 0) {
          rxPos_ = 1;
          control_.Pacer().NoteRead(rxChunk_.size());
          bytesRead_ += rxChunk_.size();
          lastDataAt_ = Seconds();
        }
      });
      Guarded("releasing", [this] { control_.Pacer().ReleaseWhenDrained(); });
      Guarded("processing", [this] { ProcessReceived(); });
    }
    // After the steps too: the port may go while the tick yields between two characters.
    if (receiving_ && editor_.IsShown() && !port_.IsOpen()) NotePortLost();
  }
  // A tick that saw the editor close leaves the timer off: the receive is over. So is one whose
  // port went away: nothing more can come, and polling a port that is gone only fails again.
  if (editor_.IsShown() && !portLost_) timer_->SetEnabled(true);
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
    // A port that has gone away is told once, as lost, at the end of the tick.
    if (port_.IsOpen()) qCInfo(lcTransfer) << "receive:" << what << "failed:" << error.what();
    HandleError();
  }
}

void Receiver::ProcessReceived() {
  if (!HasMachine()) return;
  // A chunk whose port has gone away is given up, as when the editor closes under it.
  if (!port_.IsOpen()) return DropChunk();
  MoveBand();
  Yield();
  if (!editor_.IsShown()) return DropChunk();
  for (;;) {
    if (rxPos_ < 1) {
      control_.Pacer().ReleaseWhenDrained();
      if (!pendingText_.isEmpty()) AppendPending();
      return;
    }
    const std::optional<unsigned char> c = NextReceivedChar();
    if (!c) continue;
    const CharacterOutcome outcome = lineEnds_.Next(*c);
    pendingText_ += outcome.lineEnd;
    if (outcome.insertPending) AppendPending();
    if (outcome.keep) pendingText_ += *outcome.keep;

    if (control_.Pacer().Pace()) ShowOverflow();
    Yield();
    if (!editor_.IsShown()) return DropChunk();
  }
}

}  // namespace quorva

namespace quorva {

QString Receiver::RestText() {
  QByteArray rest = rxPos_ >= 1 ? rxChunk_.mid(rxPos_ - 1) : QByteArray();
  try {
    if (port_.IsOpen()) {
      QByteArray waiting;
      const int count = port_.ReadInput(waiting);
      bytesRead_ += count;
      if (count > 0) lastDataAt_ = Seconds();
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
  DropChunk();
  return text;
}

void Receiver::TakeRest() {
  receivedText_ += RestText().toLatin1();
}

void Receiver::MarkPortLost() {
  portLost_ = true;
  portLostReason_ = port_.LastError();
  if (portLostReason_.isEmpty()) portLostReason_ = QStringLiteral("the port was closed");
  qCInfo(lcTransfer).noquote() << "receive: the port was lost; keeping what came so far:"
                               << portLostReason_;
}

void Receiver::NotePortLost() {
  MarkPortLost();
  StopTimerAndBand();
  // Everything that arrived before the port went is the program's: the editor shows it all, so
  // that it can be saved from there.
  pendingText_ = RestText();
  if (!pendingText_.isEmpty()) AppendPending();
  KeepReceived();
  if (dialogs_ != nullptr) {
    dialogs_->ShowMessage(QStringLiteral("Can't receive"), PortLostText(portLostReason_),
                          MessageIcon::Warning, MessageButtons::Ok);
  }
}

double Receiver::Seconds() {
  return steady_.At(TheClock().Now());
}

bool Receiver::ControlStillSending() {
  return lastDataAt_ && Seconds() - *lastDataAt_ <= kStillSendingSeconds;
}

std::optional<QString> Receiver::KeepReceived() {
  // Without a record nothing was promised: the editor's text goes as it always has.
  if (recorder_ == nullptr || !recorder_->IsKept()) return std::nullopt;
  if (!record_) return std::nullopt;
  if (receivedText_.isEmpty() || receivedText_.size() == keptSize_) return std::nullopt;
  const ReceiveArchive::Written written =
      recorder_->KeepReceived(record_->machineName, record_->start, receivedText_, keptAt_);
  keptAt_ = written.path;
  if (written.failure) {
    keepFailure_ = written.failure;
    return keepFailure_;
  }
  keptSize_ = receivedText_.size();
  keepFailure_.reset();
  return std::nullopt;
}

void Receiver::BeginRecord() {
  receivedText_.clear();
  bytesRead_ = 0;
  discardedThisReceive_ = false;
  portLost_ = false;
  portLostReason_.clear();
  keptAt_.clear();
  keptSize_ = 0;
  keepFailure_.reset();
  steady_ = SteadySeconds(TheClock().Now());
  lastDataAt_.reset();
  record_.reset();
  if (!HasMachine()) return;
  const MachineRecord& machine = machines_.Machine(machine_);
  TransferEntry entry;
  entry.start = TheClock().CurrentDateTime();
  entry.machineNumber = machine_;
  entry.machineName = machine[Field::MCNAME];
  entry.direction = TransferDirection::kReceive;
  entry.port = PortSettingsText(port_, machine[Field::MCFLOW]);
  record_ = std::move(entry);
}

void Receiver::EndRecord(const QString& interruption) {
  if (!record_) return;
  TransferEntry entry = std::move(*record_);
  record_.reset();
  if (recorder_ == nullptr) return;
  entry.end = TheClock().CurrentDateTime();
  entry.file = keptAt_;
  entry.bytes = bytesRead_;
  entry.lines = CountLines(receivedText_);
  if (keepFailure_) {
    entry.result = TransferResult::kFailedToSave;
    entry.reason = *keepFailure_;
  } else if (portLost_) {
    entry.result = TransferResult::kLostPort;
    entry.reason = portLostReason_;
  } else if (discardedThisReceive_) {
    entry.result = TransferResult::kOverflow;
    entry.reason = QStringLiteral(
        "received data was discarded: the control sent on after it was held, or the port "
        "reported an error");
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
