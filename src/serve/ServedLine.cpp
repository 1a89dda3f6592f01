/*
 * Runs one serial line as a state machine: Tick() looks at state_ and takes the next step without
 * waiting for the port. Receive() collects a program until its end, and EndReceive() archives it
 * and either saves it to the line's folder or, when it is a request, has Answer() prepare a reply.
 * Send() then hands that reply to the port piece by piece over many ticks, and EndSend() clears
 * the send and goes back to listening. A port error leads through LineLost() to Fail(), after
 * which Tick() tries Open() again. Start() must come before the ticks, and Stop() before
 * destruction if a transfer under way is to be recorded.
 */
#include "serve/ServedLine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "common/FileWriter.h"
#include "common/Logging.h"
#include "serial/PortControl.h"
#include "serial/PortSettingsText.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

// Seconds that only go forward, for waits that may span midnight and days of service.
double Seconds() {
  // The count starts at the first call, so a deadline of 0 has already passed; Apply() and
  // EndSend() rely on that.
  static QElapsedTimer since;
  if (!since.isValid()) since.start();
  return since.nsecsElapsed() / 1e9;
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// "3" waits for an Xon and "4" for nearly any byte; WaitForStartSignal() tells the two apart.
bool WaitsForStartSignal(const MachineRecord& machine) {
  return machine[Field::MCFLOW] == u"3" || machine[Field::MCFLOW] == u"4";
}

}  // namespace

// pacer_ is built from *port_, so port_ has to be declared before it in the class: members are
// initialised in order of declaration.
ServedLine::ServedLine(ServedLineConfig config, std::unique_ptr<SerialComponent> port,
                       TransferRecorder& recorder)
    : config_(std::move(config)), port_(std::move(port)), recorder_(recorder), pacer_(*port_) {}

ServedLine::~ServedLine() {
  ClosePort();
}

// The two waits count as a transfer, because a reply is already prepared by then; Lend() refuses a
// line in any of these states.
bool ServedLine::InTransfer() const {
  switch (state_) {
    case State::kReceiving:
    case State::kWaitingToSend:
    case State::kWaitingForStartSignal:
    case State::kSending:
      return true;
    default:
      return false;
  }
}

QString ServedLine::StatusText() const {
  switch (state_) {
    case State::kClosed:
      return QStringLiteral("closed");
    case State::kOpening:
      return QStringLiteral("opening %1").arg(config_.portText);
    case State::kFailed:
      return QStringLiteral("failed: %1 (trying again every %2 s)")
          .arg(failure_)
          .arg(retrySeconds_);
    case State::kListening:
      return QStringLiteral("listening");
    case State::kReceiving:
      return QStringLiteral("receiving %1 (%2 bytes)").arg(ReceivingWhat()).arg(received_.size());
    case State::kWaitingToSend:
      return QStringLiteral("waiting to send %1").arg(sendName_);
    case State::kWaitingForStartSignal:
      return QStringLiteral("waiting for the start signal to send %1").arg(sendName_);
    case State::kSending: {
      // sent_ counts bytes handed to the port, not bytes that have left it, so 500 of 500 shows as
      // 99 until the queue is empty and the send ends. In a drip feed sendTotal_ is the file's
      // size, which sent_ can pass through the header and the block ends. A total of 0 shows 0 and
      // avoids the division.
      const qint64 percent = sendTotal_ > 0 ? std::min<qint64>(99, sent_ * 100 / sendTotal_) : 0;
      QString text = QStringLiteral("%1 %2 (%3%)").arg(SendingVerb(), sendName_).arg(percent);
      if (heldSince_.isValid()) {
        text += QStringLiteral(", held by the control since %1")
                    .arg(heldSince_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
      }
      return text;
    }
    case State::kLent:
      return QStringLiteral("lent to the window");
  }
  return {};
}

QString ServedLine::SendingVerb() const {
  return sendDirection_ == TransferDirection::kDripFeed ? QStringLiteral("drip-feeding")
                                                        : QStringLiteral("sending");
}

// Worked out anew from what has arrived so far, so the text can change from "a program" to the O
// number during a receive.
QString ServedLine::ReceivingWhat() const {
  const QString number = ProgramNumber(received_);
  return number.isEmpty() ? QStringLiteral("a program") : u'O' + number;
}

QString ServedLine::ActivityText() const {
  switch (state_) {
    case State::kReceiving:
      return QStringLiteral("receiving %1").arg(ReceivingWhat());
    case State::kWaitingToSend:
    case State::kWaitingForStartSignal:
      return QStringLiteral("about to send %1").arg(sendName_);
    case State::kSending:
      return QStringLiteral("%1 %2").arg(SendingVerb(), sendName_);
    default:
      return StatusText();
  }
}

void ServedLine::Start() {
  Open();
}

// Keys read at each use, such as endSilenceSeconds, count from the next tick, while port settings
// are loaded in Open() and so wait for the next opening. A failed line gets its retry at the next
// tick instead of after the rest of its pause.
void ServedLine::Apply(ServedLineConfig next) {
  config_ = std::move(next);
  if (state_ == State::kFailed) retryAt_ = 0;
}

void ServedLine::Open() {
  // A line with nowhere to save is as good as down: a punch would be in the archive only.
  if (!QFileInfo(config_.folder).isDir()) {
    Fail(QStringLiteral("there is no folder %1").arg(Native(config_.folder)));
    return;
  }
  try {
    if (port_->IsOpen() || port_->IsOpening()) port_->SetOpen(false);
    if (const auto refused = LoadMachineSettings(*port_, config_.machine, blockEnd_)) {
      Fail(*refused);
      return;
    }
    // Taken between loading the settings and Listen(), which switches the port to no flow control.
    // Read any later, it would be that setting, and sends would run without the machine's own flow
    // control.
    sendFlowMode_ = port_->FlowMode();
    port_->SetOpen(true);
  } catch (const SerialError& error) {
    Fail(QString::fromStdString(error.what()));
    return;
  }
  // Opening may still be going on when SetOpen() returns; Tick() then polls it and calls Listen()
  // once it is over, whether it worked or not.
  if (port_->IsOpening()) {
    state_ = State::kOpening;
    return;
  }
  Listen();
}

// A reason is logged when it differs from the last one, so a port that stays away for hours gives
// one warning and not one for each retry. Listen() clears failure_, so the same fault after a
// recovery is logged again.
void ServedLine::Fail(const QString& reason) {
  if (reason != failure_) {
    qCWarning(lcSerial).noquote() << config_.section << "cannot use" << config_.portText << "-"
                                  << reason << QStringLiteral("(trying again every %1 s)")
                                                 .arg(retrySeconds_);
  }
  failure_ = reason;
  state_ = State::kFailed;
  retryAt_ = Seconds() + retrySeconds_;
}

// Entered after an opening and also after each send that leaves the port usable, where it undoes
// the flow mode the send had set. An opening that failed shows up here as a port that is not open.
void ServedLine::Listen() {
  if (!port_->IsOpen()) {
    Fail(port_->LastError());
    return;
  }
  try {
    // A listening line paces the control itself, as the window's receive does: what the control
    // sends is all program, and a stray Xoff in it holds no answer to come.
    port_->SetFlowMode(serial_code::kFlowNone);
    port_->SetRtsLine(true);
    port_->SetDtrLine(true);
    pacer_.SetSenderReleased(true);
  } catch (const SerialError& error) {
    Fail(QString::fromStdString(error.what()));
    return;
  }
  // The return from a send to listening is not logged; coming up from a closed, opening or failed
  // line is.
  if (state_ == State::kFailed || state_ == State::kOpening || state_ == State::kClosed) {
    qCInfo(lcSerial).noquote() << config_.section << "listening on" << config_.portText;
  }
  failure_.clear();
  state_ = State::kListening;
}

void ServedLine::Tick() {
  switch (state_) {
    case State::kClosed:
    case State::kLent:
      return;
    case State::kFailed:
      if (Seconds() >= retryAt_) Open();
      return;
    case State::kOpening:
      if (port_->IsOpening()) return;
      Listen();
      return;
    case State::kListening:
    case State::kReceiving:
      Receive();
      return;
    case State::kWaitingToSend:
      if (Seconds() >= waitUntil_) {
        state_ = State::kSending;
        // Set when the delay is over, so the recorded start leaves out the wait after the request.
        sendStart_ = QDateTime::currentDateTime();
        Send();
      }
      return;
    case State::kWaitingForStartSignal:
      WaitForStartSignal();
      return;
    case State::kSending:
      Send();
      return;
  }
}

void ServedLine::Receive() {
  QByteArray input;
  try {
    if (!port_->IsOpen()) {
      LineLost(port_->LastError());
      return;
    }
    if (port_->InCount() > 0) {
      port_->ReadInput(input);
      pacer_.NoteRead(input.size());
      // The bytes just read into input go too, since the return skips the code that would add them
      // to received_. A receive under way ends with what it held before this read.
      if (pacer_.Pace()) {
        // A held control that sends on regardless: what waits is thrown away, and said.
        port_->FlushInput();
        if (state_ == State::kReceiving) {
          EndReceive(TransferResult::kOverflow,
                     QStringLiteral("the control went on sending while held"));
        }
        return;
      }
    } else {
      // Nothing is waiting to be read, so a control that Pace() held can be let go on.
      pacer_.ReleaseWhenDrained();
    }
  } catch (const SerialError& error) {
    LineLost(QString::fromStdString(error.what()));
    return;
  }
  // These bytes followed the end of the previous program in the same read. They go in front of the
  // new input to keep their order, and are taken even when nothing new has arrived, so a second
  // program sent on the heels of the first is not lost.
  if (!carried_.isEmpty()) {
    input.prepend(carried_);
    carried_.clear();
  }
  if (state_ == State::kListening) {
    // Tape feed between programs (a tape's trailer) starts nothing; a "%" or
    // anything else does.
    qsizetype first = 0;
    while (first < input.size() && IsTapeFeed(input[first])) ++first;
    input.remove(0, first);
  }
  if (input.isEmpty()) {
    // This is the other way a program ends, for one in which end_ finds no end: with
    // endSilenceSeconds at 5 and the last byte at 100.0, the first tick from 105.0 on ends it.
    // Tape feed inside a receive is not stripped, so it counts as data and puts that moment off.
    if (state_ == State::kReceiving && Seconds() - lastDataAt_ >= config_.endSilenceSeconds) {
      if (end_.HasContent()) {
        EndReceive(TransferResult::kCompleted, {});
      } else {
        // A leader and nothing after it is no program.
        received_.clear();
        state_ = State::kListening;
      }
    }
    return;
  }
  if (state_ == State::kListening) {
    state_ = State::kReceiving;
    received_.clear();
    // Both helpers keep state from character to character, so they start afresh here; otherwise
    // the previous program would affect where this one ends and how its line ends are written.
    end_ = ProgramEnd();
    lineEnds_.Restart(config_.machine[Field::MCCRLF] == u"ON");
    receiveStart_ = QDateTime::currentDateTime();
    qCInfo(lcTransfer).noquote() << config_.section << "receiving";
  }
  lastDataAt_ = Seconds();
  // The offset counts from the start of input, carried bytes included. With 10 bytes in and an end
  // at 7, the first 7 belong to this program and the other 3 wait in carried_ for the next one.
  const std::optional<qsizetype> endAt = end_.Take(input);
  const QByteArray program = endAt ? input.left(*endAt) : input;
  if (endAt) carried_ = input.mid(*endAt);
  QByteArray pending;
  for (const char c : program) {
    // A line end that falls due is written before the character that brought it up, and a
    // character without keep is dropped. Whatever is left in pending after the loop follows in the
    // same order.
    const CharacterOutcome outcome = lineEnds_.Next(static_cast<unsigned char>(c));
    pending += outcome.lineEnd.data();
    if (outcome.insertPending) {
      received_ += pending;
      pending.clear();
    }
    if (outcome.keep) pending += static_cast<char>(outcome.keep->unicode());
  }
  received_ += pending;
  if (endAt) EndReceive(TransferResult::kCompleted, {});
}

void ServedLine::EndReceive(TransferResult result, const QString& reason) {
  const QByteArray program = received_;
  received_.clear();
  const QDateTime start = receiveStart_;
  // This has to come before Answer(), which moves state_ on to one of the two waits. Set
  // afterwards, it would put the line back to listening and the prepared reply would never go out.
  if (state_ == State::kReceiving) state_ = State::kListening;
  // Every received program is kept in the archive first, as the window keeps them.
  const ReceiveArchive::Written archived =
      recorder_.KeepReceived(config_.machineName, start, program, {});
  // A failed archive copy does not stop the rest: the program is still saved or answered, and
  // archived.path is what a later failure entry refers to.
  if (archived.failure) {
    qCWarning(lcTransfer).noquote() << config_.section << "the archive copy could not be written:"
                                    << *archived.failure;
  }
  // A receive that was cut short goes no further than the archive. It is not saved to the folder,
  // where it could pass for a whole program, and not read as a request.
  if (result != TransferResult::kCompleted) {
    TransferEntry entry = Entry(TransferDirection::kAutoReceive, start);
    entry.file = archived.path;
    entry.bytes = program.size();
    entry.result = result;
    entry.reason = reason;
    Record(entry);
    return;
  }
  if (const auto request =
          ReadRequest(program, config_.requestNumber, config_.dripFeedNumber, config_.extension)) {
    // A request is answered and not saved to the folder as a program.
    Answer(*request, program, start);
    return;
  }
  SaveProgram(program, start, archived.path);
}

void ServedLine::SaveProgram(const QByteArray& program, const QDateTime& start,
                             const QString& archived) {
  // Taken once, so that the move and the log line below name the same version path.
  const QDateTime now = QDateTime::currentDateTime();
  const QString name =
      SavedFileName(config_.prefix, ProgramNumber(program), config_.extension, start);
  const QString path = QDir(config_.folder).filePath(name);
  TransferEntry entry = Entry(TransferDirection::kAutoReceive, start);
  entry.bytes = program.size();
  entry.lines = program.count('\n');
  std::optional<QString> failure;
  // Each step runs only if the one before it succeeded. When the old file cannot be moved, the new
  // one is not written and the old one stays as it was; when the writing fails after the move, the
  // old one is found under versions/.
  if (QFileInfo::exists(path)) {
    // The file there is never lost: it moves to versions/ before the new one takes its name.
    const QString version = QDir(config_.folder).filePath(VersionPath(name, now));
    failure = MakeFolder(QFileInfo(version).absolutePath());
    if (!failure && !QFile::rename(path, version)) {
      failure = QStringLiteral("%1 could not be moved to %2").arg(Native(path), Native(version));
    }
    if (!failure) {
      qCInfo(lcTransfer).noquote() << config_.section << "moved the old" << name << "to"
                                   << Native(VersionPath(name, now));
    }
  }
  if (!failure) failure = WriteWholeFile(path, program);
  if (failure) {
    // The entry then points to the archive copy, or to nothing when that failed as well.
    entry.file = archived;
    entry.result = TransferResult::kFailedToSave;
    entry.reason = archived.isEmpty()
                       ? *failure
                       : QStringLiteral("%1; kept in the archive as %2").arg(*failure,
                                                                            Native(archived));
    qCWarning(lcTransfer).noquote() << config_.section << "could not save" << name << "-"
                                    << entry.reason;
  } else {
    entry.file = path;
    qCInfo(lcTransfer).noquote() << config_.section << "saved" << Native(path) << program.size()
                                 << "bytes";
  }
  Record(entry);
}

// Prepares one of three sources for Send(): rawReply_ for a not-found reply, stream_ with
// spoolFile_ for a drip feed, or stream_ alone for a program read whole. The early returns leave
// the line listening, as EndReceive() has already set it.
void ServedLine::Answer(const ProgramRequest& request, const QByteArray& program,
                        const QDateTime& start) {
  Q_UNUSED(program);
  const bool dripFeed = request.kind == ProgramRequest::Kind::kDripFeed;
  const int number = dripFeed ? config_.dripFeedNumber : config_.requestNumber;
  sendName_ = SavedFileName(config_.prefix, request.name, config_.extension, {});
  const QString path =
      FindProgramFile(config_.folder, config_.prefix, request.name, config_.extension);
  // Send() goes by which of these are set, so nothing of an earlier reply may remain.
  stream_.reset();
  rawReply_.clear();
  spoolFile_.reset();
  spooling_ = false;
  if (path.isEmpty()) {
    TransferEntry entry = Entry(TransferDirection::kRefusedRequest, start);
    entry.file = QDir(config_.folder).filePath(sendName_);
    entry.result = TransferResult::kFailedToRead;
    entry.reason = QStringLiteral("no file %1 in %2").arg(sendName_, Native(config_.folder));
    qCWarning(lcTransfer).noquote() << config_.section << "request for" << request.name << "-"
                                    << entry.reason;
    // The refusal is recorded here, whether or not a reply follows; EndSend() therefore only logs
    // the reply and adds no second entry.
    Record(entry);
    if (!config_.notFoundReply) return;
    rawReply_ = NotFoundProgram(number, request.name, blockEnd_);
    sendDirection_ = TransferDirection::kRefusedRequest;
    sendFile_.clear();
    sendTotal_ = rawReply_.size();
  } else if (dripFeed) {
    spoolFile_ = std::make_unique<QFile>(path);
    if (!spoolFile_->open(QIODevice::ReadOnly)) {
      TransferEntry entry = Entry(TransferDirection::kRefusedRequest, start);
      entry.file = path;
      entry.result = TransferResult::kFailedToRead;
      entry.reason = spoolFile_->errorString();
      Record(entry);
      spoolFile_.reset();
      return;
    }
    // The stream is made from the header and not from the file. When it comes to its spooled body,
    // Send() reads spoolFile_ bit by bit, so the size of the program does not matter for memory.
    stream_.emplace(kSpoolHeader, config_.machine);
    sendDirection_ = TransferDirection::kDripFeed;
    sendFile_ = path;
    sendTotal_ = spoolFile_->size();
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      TransferEntry entry = Entry(TransferDirection::kRefusedRequest, start);
      entry.file = path;
      entry.result = TransferResult::kFailedToRead;
      entry.reason = file.errorString();
      Record(entry);
      return;
    }
    // Latin-1 turns each byte into one character, so bytes above 127 are neither joined nor
    // refused.
    stream_.emplace(QString::fromLatin1(file.readAll()), config_.machine);
    sendDirection_ = TransferDirection::kRequest;
    sendFile_ = path;
    sendTotal_ = stream_->TotalBytes();
  }
  qCInfo(lcTransfer).noquote() << config_.section << (dripFeed ? "drip-feed" : "request") << "for"
                               << request.name << "->" << (path.isEmpty() ? "not found" : path);
  step_.reset();
  lookahead_.reset();
  sent_ = 0;
  linesSent_ = 0;
  lastBlock_.clear();
  spoolLine_.clear();
  spoolAfterLineEnd_ = false;
  try {
    // What the control sent after its request (its trailer) is no start signal.
    port_->FlushInput();
    // The flow mode stays at none, as Listen() set it, during this wait. With Xon/Xoff flow
    // control on, the Xon that is the signal could be taken by the port and never be read here.
    if (WaitsForStartSignal(config_.machine)) {
      state_ = State::kWaitingForStartSignal;
      startBy_ = Seconds() + config_.startSignalTimeoutSeconds;
      return;
    }
    port_->SetFlowMode(sendFlowMode_);
  } catch (const SerialError& error) {
    LineLost(QString::fromStdString(error.what()));
    return;
  }
  state_ = State::kWaitingToSend;
  waitUntil_ = Seconds() + config_.requestDelaySeconds;
}

// Bytes that hold no signal are read and dropped, so they do not turn up later as the start of a
// program.
void ServedLine::WaitForStartSignal() {
  try {
    if (!port_->IsOpen()) {
      LineLost(port_->LastError());
      return;
    }
    QByteArray input;
    if (port_->InCount() > 0) port_->ReadInput(input);
    // In mode "4" a read of "\r\n%" starts nothing and "A" starts the send; in mode "3" an Xon
    // anywhere in the read does.
    const bool anyByte = config_.machine[Field::MCFLOW] == u"4";
    // The tail of the request's own tape (line ends, NULs, a "%") can still be on its way: it is
    // no start signal.
    const bool signalled =
        anyByte ? std::any_of(input.cbegin(), input.cend(),
                              [](char c) { return c != '%' && !IsTapeFeed(c); })
                : input.contains(char(serial_code::kXon));
    if (signalled) {
      // The machine's flow control has to be on before the first byte goes out, so that the
      // control can hold the send from the start.
      port_->SetFlowMode(sendFlowMode_);
      state_ = State::kSending;
      sendStart_ = QDateTime::currentDateTime();
      Send();
      return;
    }
  } catch (const SerialError& error) {
    LineLost(QString::fromStdString(error.what()));
    return;
  }
  // Checked after the read, so a signal that arrives in the last tick still counts.
  if (Seconds() >= startBy_) {
    sendStart_ = QDateTime::currentDateTime();
    EndSend(TransferResult::kCancelled,
            QStringLiteral("no start signal within %1 s").arg(config_.startSignalTimeoutSeconds));
  }
}

// Can be left and taken up again at any step: a return keeps step_, and the next tick tries the
// same step once more, while a break means it is done and clears it. No branch blocks, which
// matters because the other lines share the event loop.
void ServedLine::Send() {
  try {
    if (!port_->IsOpen()) {
      LineLost(port_->LastError());
      return;
    }
    // Goes out in one piece. With no stream the loop below is skipped, and the later ticks just
    // wait for the queue to empty.
    if (!rawReply_.isEmpty()) {
      port_->SendText(rawReply_);
      sent_ += rawReply_.size();
      rawReply_.clear();
      stream_.reset();
    }
    NoteHold();
    while (stream_) {
      // A kWait step sets this time and is then done; the pause itself is kept here, before the
      // next step is looked at.
      if (Seconds() < waitUntil_) return;
      if (spooling_) {
        // False means the queue is full or the file could not be read, in which case EndSend() has
        // already run. True means the body is through, and the loop goes on with what stream_ has
        // after it.
        if (!TakeSpooledLine()) return;
        continue;
      }
      if (!step_) {
        // A step fetched early by kDrainBlock comes first; going straight to Next() would skip it.
        if (lookahead_) {
          step_ = std::move(lookahead_);
          lookahead_.reset();
        } else {
          step_ = stream_->Next();
        }
        if (!step_) break;
      }
      SendStep& step = *step_;
      switch (step.kind) {
        case SendStep::Kind::kBlockDue:
          break;
        case SendStep::Kind::kDrain:
          if (port_->OutCount() > 0) return;
          break;
        case SendStep::Kind::kDrainBlock:
          // A block delay is time on a quiet line: the line drains first. Without one the next
          // block may follow on the line's heels.
          if (!lookahead_) lookahead_ = stream_->Next();
          // The step looked at stays in lookahead_ over the ticks spent waiting here, so Next() is
          // not called again and no step is lost.
          if (lookahead_ && lookahead_->kind == SendStep::Kind::kWait) {
            if (port_->OutCount() > 0) return;
          } else if (port_->OutCount() > kQueueAhead) {
            return;
          }
          break;
        case SendStep::Kind::kWait:
          waitUntil_ = Seconds() + step.ms / 1000.0;
          break;
        case SendStep::Kind::kWrite:
          // Tested before the write, so the queue can pass kQueueAhead by the size of one step.
          // Keeping it short limits how much is already out of reach when the send is stopped.
          if (port_->OutCount() > kQueueAhead) return;
          port_->SendText(step.bytes);
          sent_ += step.bytes.size();
          // Other bytes count in sent_ but not in linesSent_, which has to match the lines of the
          // program.
          if (step.programLine) NoteBlockSent(step.bytes);
          break;
        case SendStep::Kind::kSpooledBody:
          spooling_ = true;
          break;
      }
      step_.reset();
    }
    // Everything is handed over; the transfer ends once the line has sent it.
    if (port_->OutCount() > 0) return;
  } catch (const SerialError& error) {
    LineLost(QString::fromStdString(error.what()));
    return;
  }
  EndSend(TransferResult::kCompleted, {});
}

// Reads until the queue is more than kQueueAhead full. The unfinished line and the line-end flag
// are members, because a call can stop between any two lines and the next one goes on from there.
bool ServedLine::TakeSpooledLine() {
  // The file's lines go as the spooled sender sends them: every run of line ends one block end.
  while (port_->OutCount() <= kQueueAhead) {
    char c = 0;
    const bool more = spoolFile_->getChar(&c);
    // getChar() returns false both at the end of the file and on an error; without this test a
    // read error would pass for the end of the program and the transfer for complete.
    if (!more && spoolFile_->error() != QFileDevice::NoError) {
      EndSend(TransferResult::kFailedToRead, spoolFile_->errorString());
      return false;
    }
    if (more) {
      const bool lineEnd = c == '\r' || c == '\n';
      if (lineEnd && spoolAfterLineEnd_) continue;
      if (!lineEnd) {
        spoolLine_ += c;
        spoolAfterLineEnd_ = false;
        continue;
      }
      // With "N1\r\n\r\nN2", the first "\r" sends N1 with one blockEnd_, the next three characters
      // are skipped, and N2 is sent at the end of the file although no line end follows it.
      spoolAfterLineEnd_ = true;
    } else if (spoolLine_.isEmpty()) {
      spooling_ = false;
      return true;
    }
    spoolLine_ += blockEnd_;
    port_->SendText(spoolLine_);
    sent_ += spoolLine_.size();
    // A line end at the very start of the file sends a bare block end, which is not counted as a
    // block.
    if (spoolLine_.size() > blockEnd_.size()) NoteBlockSent(spoolLine_);
    spoolLine_.clear();
  }
  return false;
}

void ServedLine::EndSend(TransferResult result, const QString& reason) {
  // A send ended during one of the waits has no start time yet, so the present moment stands in
  // for it.
  TransferEntry entry = Entry(sendDirection_, sendStart_.isValid() ? sendStart_
                                                                    : QDateTime::currentDateTime());
  entry.file = sendFile_;
  entry.bytes = sent_;
  entry.lines = linesSent_;
  entry.result = result;
  entry.reason = reason;
  if (sendDirection_ != TransferDirection::kRefusedRequest) Record(entry);
  if (sendDirection_ == TransferDirection::kRefusedRequest) {
    qCInfo(lcTransfer).noquote() << config_.section << "sent the not-found reply for" << sendName_
                                 << QStringLiteral("(%1 bytes),").arg(sent_) << ResultText(result)
                                 << reason;
  } else {
    QString where;
    if (result != TransferResult::kCompleted && linesSent_ > 0) {
      // Where to start again: the control may still hold a few blocks before this one.
      where = QStringLiteral("; the last block handed to the line was %1line %2 of the program")
                  .arg(lastBlock_.isEmpty() ? QString() : lastBlock_ + QStringLiteral(", "))
                  .arg(linesSent_);
    }
    qCInfo(lcTransfer).noquote()
        << config_.section
        << (sendDirection_ == TransferDirection::kDripFeed ? "drip-fed" : "sent") << sendName_
        << sent_ << "bytes," << ResultText(result) << reason + where;
  }
  stream_.reset();
  step_.reset();
  lookahead_.reset();
  spoolFile_.reset();
  spooling_ = false;
  rawReply_.clear();
  sendStart_ = QDateTime();
  heldSince_ = QDateTime();
  waitUntil_ = 0;
  // A caller that does not want the line to listen again sets state_ to kFailed or kClosed before
  // calling, as LineLost(), StopTransfer() and Stop() do.
  if (state_ != State::kFailed && state_ != State::kClosed) Listen();
}

// The destructor calls this, and an exception leaving a destructor would end the whole service.
void ServedLine::ClosePort() {
  try {
    if (port_->IsOpen() || port_->IsOpening()) port_->SetOpen(false);
  } catch (const SerialError&) {
    // A port that has gone is closed as far as the line is concerned; the next open says why it
    // cannot be used.
  }
}

void ServedLine::NoteBlockSent(const QByteArray& block) {
  ++linesSent_;
  // Its sequence number, where it has one ("N4321", after a block delete "/" and spaces).
  qsizetype i = 0;
  while (i < block.size() && (block[i] == ' ' || block[i] == '\t' || block[i] == '/')) ++i;
  // A block without a number leaves lastBlock_ at the last number seen, while linesSent_ has
  // already moved on.
  if (i >= block.size() || (block[i] != 'N' && block[i] != 'n')) return;
  qsizetype end = i + 1;
  while (end < block.size() && block[end] >= '0' && block[end] <= '9') ++end;
  // For "/ N4321 G1" i stops at 2 and end at 7, which gives "N4321"; an N with no digits after it
  // changes nothing.
  if (end > i + 1) lastBlock_ = u'N' + QString::fromLatin1(block.mid(i + 1, end - i - 1));
}

// Keeps the time at which the present hold began: later calls during the same hold leave it alone,
// and a release clears it.
void ServedLine::NoteHold() {
  if (!port_->OutputHeld()) {
    heldSince_ = QDateTime();
  } else if (!heldSince_.isValid()) {
    heldSince_ = QDateTime::currentDateTime();
  }
}

// A receive is ended with the port left open, and the line listens on. A send needs the port
// closed to drop what is queued, and the result is true even if the reopening fails, since the
// transfer has ended.
bool ServedLine::StopTransfer(const QString& reason) {
  if (state_ == State::kReceiving) {
    EndReceive(TransferResult::kStopped, reason);
    return true;
  }
  if (!InTransfer()) return false;
  // What the line still holds for the control goes with the port: it is closed and opened again.
  state_ = State::kClosed;
  // With state_ at kClosed this records and clears the send without calling Listen() on a port
  // that is about to close.
  EndSend(TransferResult::kStopped, reason);
  ClosePort();
  Open();
  return true;
}

void ServedLine::LineLost(const QString& reason) {
  const QString why = reason.isEmpty() ? QStringLiteral("the port was lost") : reason;
  if (state_ == State::kReceiving) {
    EndReceive(TransferResult::kLostPort, why);
  } else if (state_ == State::kSending || state_ == State::kWaitingToSend ||
             state_ == State::kWaitingForStartSignal) {
    // Set before EndSend(), which would otherwise call Listen() on the lost port.
    state_ = State::kFailed;
    EndSend(TransferResult::kLostPort, why);
  }
  // Closed before the retry is scheduled, so that Open() later starts from a closed port. A line
  // that was just listening comes straight here, with nothing to record.
  ClosePort();
  Fail(why);
}

void ServedLine::Stop() {
  if (state_ == State::kReceiving) {
    EndReceive(TransferResult::kStopped, QStringLiteral("the service ended"));
  } else if (state_ == State::kSending || state_ == State::kWaitingToSend ||
             state_ == State::kWaitingForStartSignal) {
    state_ = State::kClosed;
    EndSend(TransferResult::kStopped, QStringLiteral("the service ended"));
  }
  // Tick() does nothing in this state, so a tick that still arrives cannot reopen the port.
  state_ = State::kClosed;
  ClosePort();
}

bool ServedLine::Lend() {
  if (InTransfer()) return false;
  // The port is released before the answer goes back, since the window is to open it itself. A
  // failed line can be lent as well, and its retries rest meanwhile because Tick() skips kLent.
  ClosePort();
  state_ = State::kLent;
  qCInfo(lcSerial).noquote() << config_.section << "lent to the window";
  return true;
}

void ServedLine::TakeBack() {
  if (state_ != State::kLent) return;
  qCInfo(lcSerial).noquote() << config_.section << "taken back from the window";
  // Listen() logs a line that comes up from kClosed but not one from kLent, so the state changes
  // before Open().
  state_ = State::kClosed;
  Open();
}

TransferEntry ServedLine::Entry(TransferDirection direction, const QDateTime& start) const {
  TransferEntry entry;
  entry.start = start;
  // The end is the moment of this call, so an entry is to be made when the transfer is over, not
  // when it starts.
  entry.end = QDateTime::currentDateTime();
  entry.machineName = config_.machineName;
  entry.direction = direction;
  // The framing as the window writes it, after where the line is (not a COM number).
  QString framing = PortSettingsText(*port_, config_.machine[Field::MCFLOW]);
  // A leading "COM3 " is cut off, since portText already says where the line is.
  framing.remove(QRegularExpression(QStringLiteral("^COM\\d+ ")));
  entry.port = config_.portText + u' ' + framing;
  return entry;
}

void ServedLine::Record(TransferEntry entry) {
  recorder_.Record(entry);
}

}  // namespace quorva
