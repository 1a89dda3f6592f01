#include "vcnc/VirtualControl.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "common/FileWriter.h"
#include "serial/XonXoffInput.h"
#include "vcnc/ControlFiles.h"
#include "vcnc/ProgramFile.h"
#include "vcnc/ProgramRequest.h"

namespace quorva::vcnc {

namespace {

constexpr char kXon = 17;
constexpr char kDc2 = 18;
constexpr char kXoff = 19;
// How often a busy control looks at its buffer and its punch: often enough that an Xon or the
// next few characters of a punch come in good time, rarely enough to cost nothing.
constexpr int kTickMs = 10;
// How often it looks whether Quorva has opened the port.
constexpr int kPeerLookMs = 50;

QString FramingText(const VcncOptions& o) {
  const char parity = o.parityCode == 1 ? 'E' : o.parityCode == 2 ? 'O' : 'N';
  return QStringLiteral("%1 %2%3%4")
      .arg(o.bitsPerSecond)
      .arg(o.dataBits)
      .arg(QLatin1Char(parity))
      .arg(o.stopBits);
}

QString Seconds(double s) {
  return QString::number(s, 'f', 1) + QStringLiteral(" s");
}

}  // namespace

VirtualControl::VirtualControl(VcncOptions options, Output output)
    : options_(std::move(options)),
      output_(std::move(output)),
      bytesPerSecond_(LineCharactersPerSecond(options_)),
      consumedPerSecond_(ConsumedPerSecond(options_)),
      line_(NewLine()),
      buffer_(NewBuffer()) {
  clock_.start();
  peerTimer_.setInterval(kPeerLookMs);
  connect(&peerTimer_, &QTimer::timeout, this, [this] { CheckPeer(); });
  tickTimer_.setSingleShot(true);
  tickTimer_.setTimerType(Qt::PreciseTimer);
  connect(&tickTimer_, &QTimer::timeout, this, [this] { OnTick(); });
  connect(&repeatTimer_, &QTimer::timeout, this, [this] { SendStartSignal(false); });
}

VirtualControl::~VirtualControl() {
  RemoveLink();
}

IncomingLine VirtualControl::NewLine() const {
  return IncomingLine(bytesPerSecond_);
}

ControlBuffer VirtualControl::NewBuffer() const {
  return ControlBuffer(options_.bufferBytes, consumedPerSecond_);
}

double VirtualControl::Now() const {
  return static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

bool VirtualControl::Start() {
  // The files first: a control that cannot save or punch is told so before Quorva is started.
  const std::optional<QString> refused = Receiving() ? PrepareOutFolder(options_.outFolder)
                                                     : ReadPunchFile(options_.punchFile, nullptr);
  if (refused) {
    output_.error(*refused);
    return false;
  }
  if (!pty_.Open(options_.bitsPerSecond)) {
    output_.error(pty_.ErrorText());
    return false;
  }
  if (!options_.link.isEmpty() && !MakeLink()) return false;

  readable_ = std::make_unique<QSocketNotifier>(pty_.Handle(), QSocketNotifier::Read);
  readable_->setEnabled(false);
  connect(readable_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  writable_ = std::make_unique<QSocketNotifier>(pty_.Handle(), QSocketNotifier::Write);
  writable_->setEnabled(false);
  connect(writable_.get(), &QSocketNotifier::activated, this, [this] {
    writable_->setEnabled(false);
    Pump();
    if (Punching()) PumpPunch(Now());
  });
  peerTimer_.start();
  TellSetup();
  return true;
}

bool VirtualControl::MakeLink() {
  const QFileInfo link(options_.link);
  if (link.exists() && !link.isSymLink()) {
    output_.error(
        QStringLiteral("%1 exists and is not a symlink: it is left as it is.").arg(options_.link));
    return false;
  }
  // A new link beside the old one, renamed over it: a stale link from an earlier run goes.
  const QByteArray target = QFile::encodeName(pty_.SlaveName());
  const QByteArray path = QFile::encodeName(link.absoluteFilePath());
  const QByteArray temporary = path + ".new";
  ::unlink(temporary.constData());
  if (::symlink(target.constData(), temporary.constData()) != 0 ||
      ::rename(temporary.constData(), path.constData()) != 0) {
    output_.error(QStringLiteral("cannot make the link %1: %2")
                      .arg(options_.link, QString::fromLocal8Bit(std::strerror(errno))));
    ::unlink(temporary.constData());
    return false;
  }
  linked_ = true;
  return true;
}

void VirtualControl::TellSetup() {
  output_.line(MappingLine());
  if (!Receiving()) {
    output_.line(
        QStringLiteral("Punching control at %1, %2: press a key to punch %3.")
            .arg(FramingText(options_),
                 options_.rts ? QStringLiteral("obeying RTS") : QStringLiteral("obeying Xon/Xoff"),
                 options_.punchFile));
  } else {
    output_.line(
        QStringLiteral(
            "Receiving control at %1, %2-byte buffer used at %3 characters/s, %4; programs go "
            "to %5.")
            .arg(FramingText(options_))
            .arg(options_.bufferBytes)
            .arg(QString::number(consumedPerSecond_, 'f', 0))
            .arg(options_.rts ? QStringLiteral("holding by RTS/CTS")
                              : QStringLiteral("holding by Xon/Xoff"),
                 QDir(options_.outFolder).absolutePath()));
    if (options_.startSignal != StartSignal::kNone) {
      const QString signal =
          options_.startSignal == StartSignal::kXon ? QStringLiteral("Xon") : QStringLiteral("DC2");
      output_.line(
          options_.repeatSeconds > 0
              ? QStringLiteral("Start signal %1 on a key and every %2 s while the port is open.")
                    .arg(signal)
                    .arg(options_.repeatSeconds)
              : QStringLiteral("Start signal %1 on a key.").arg(signal));
      if (options_.repeatSeconds > 0) {
        repeatTimer_.start(static_cast<int>(options_.repeatSeconds * 1000));
      }
    }
    if (Requesting()) {
      output_.line(QStringLiteral("Requesting %1 as O%2 once the port is opened%3.")
                       .arg(options_.requestName, options_.requestNumber,
                            options_.startSignal == StartSignal::kNone
                                ? QStringLiteral("; a key requests it again")
                                : QString()));
    }
  }
  output_.line(QStringLiteral("Waiting for Quorva to open the port. Ctrl+C ends."));
}

QString VirtualControl::MappingLine() const {
  const QString device = linked_ ? QFileInfo(options_.link).absoluteFilePath() : pty_.SlaveName();
  return QStringLiteral("QUORVA_COM%1=%2").arg(options_.comNumber).arg(device);
}

void VirtualControl::CheckPeer() {
  // A port opened, written to and closed again between two looks has still brought its bytes.
  if (!pty_.PeerPresent() && (!Receiving() || pty_.Waiting() == 0)) return;
  peer_ = true;
  peerTimer_.stop();
  // Receiving, the line is idle until Quorva writes; punching, Quorva's Xon and Xoff are read
  // as they come.
  readable_->setEnabled(true);
  output_.line(QStringLiteral("The port was opened."));
  if (Requesting() && !requestPunched_ && pty_.PeerPresent()) PunchRequest();
}

void VirtualControl::PeerGone() {
  peer_ = false;
  readable_->setEnabled(false);
  writable_->setEnabled(false);
  controls_.clear();
  if (!program_.isEmpty()) EndProgram();
  if (Punching()) {
    output_.line(QStringLiteral("Punch stopped: the port was closed after %1 of %2 bytes.")
                     .arg(punchPos_)
                     .arg(punchData_.size()));
    punchData_.clear();
    punchPos_ = 0;
  }
  line_ = NewLine();
  buffer_ = NewBuffer();
  tickTimer_.stop();
  output_.line(QStringLiteral("The port was closed. Waiting for Quorva to open it again."));
  peerTimer_.start();
}

void VirtualControl::OnReadable() {
  const double now = Now();
  if (Receiving() && !Punching()) {
    // The line was empty: what Quorva has written since starts down it now.
    readable_->setEnabled(false);
    line_.Rest(now);
    Look(now);
    return;
  }
  // A punching control listens only for Quorva's Xoff and Xon. A requesting one keeps whatever
  // else comes meanwhile as the start of the answer.
  QByteArray got;
  PseudoTerminal::ReadResult result = PseudoTerminal::ReadResult::kNothing;
  do {
    result = pty_.Read(got, 1 << 16);
  } while (result == PseudoTerminal::ReadResult::kData);
  QByteArray others;
  heldByXoff_ = TakeXonXoff(got, kXon, kXoff, heldByXoff_, others);
  if (Receiving() && !others.isEmpty()) Received(others, {now, now});
  if (!heldByXoff_ && Punching()) PumpPunch(now);
  if (result == PseudoTerminal::ReadResult::kFailed) {
    output_.error(pty_.ErrorText());
    exitStatus_ = 1;
  }
  if (result == PseudoTerminal::ReadResult::kPeerGone) PeerGone();
}

void VirtualControl::Look(double now) {
  TakeFromLine(now);
  if (!peer_) return;
  if (buffer_.Tick(now) == ControlBuffer::Signal::kRelease) {
    if (!options_.rts) SendControl(kXon);
    quietSince_ = now;
  }
  // A control holding the sender expects the quiet: the program goes on after its Xon.
  if (!program_.isEmpty() && !buffer_.Holding() && now - quietSince_ >= options_.gapSeconds) {
    EndProgram();
  }
  ScheduleTick(now);
}

void VirtualControl::TakeFromLine(double now) {
  if (options_.rts && buffer_.Holding()) {
    // RTS is down: Quorva's bytes wait in the pseudo-terminal, and nothing comes down the line.
    line_.Rest(now);
    return;
  }
  qint64 due = line_.Due(now);
  if (options_.rts) due = std::min<qint64>(due, buffer_.Room(now));
  QByteArray got;
  PseudoTerminal::ReadResult result = PseudoTerminal::ReadResult::kNothing;
  while (got.size() < due) {
    result = pty_.Read(got, due - got.size());
    if (result != PseudoTerminal::ReadResult::kData) break;
  }
  // A wait for data ends with the next character; a hold is no wait, and neither is the pause a
  // sender makes before its trailer of NULs (the pad delay of the machine's NC mode).
  if (buffer_.Holding()) dryFrom_ = -1;
  if (!got.isEmpty() && dryFrom_ >= 0) {
    if (got.count('\0') < got.size()) longestDry_ = std::max(longestDry_, now - dryFrom_);
    dryFrom_ = -1;
  }
  if (pty_.Waiting() == 0 && result != PseudoTerminal::ReadResult::kPeerGone &&
      !pty_.PeerPresent()) {
    // Quorva has closed the port and the line has brought everything: the read says so, or
    // brings what was still on its way through the kernel.
    result = pty_.Read(got, 1 << 16);
  }
  if (!got.isEmpty()) Received(got, line_.Took(got.size()));
  // A program under way, not held, and the line brought less than it could: the PC lets the
  // control wait from now until its next character comes.
  if (!program_.isEmpty() && !buffer_.Holding() && got.size() < due && dryFrom_ < 0) {
    dryFrom_ = now;
  }
  if (result == PseudoTerminal::ReadResult::kFailed) {
    output_.error(pty_.ErrorText());
    exitStatus_ = 1;
  }
  if (result == PseudoTerminal::ReadResult::kPeerGone) {
    PeerGone();
    return;
  }
  // Nothing waits: the next byte Quorva writes wakes the control.
  if (pty_.Waiting() == 0) readable_->setEnabled(true);
}

void VirtualControl::Received(const QByteArray& bytes, IncomingLine::Span span) {
  QByteArrayView kept = bytes;
  if (Requesting() && program_.isEmpty()) {
    // Between programs, an Xoff and Xon from the PC are about the request (Quorva sends both as its
    // receive starts): they begin no program.
    while (!kept.isEmpty() && (kept.front() == kXon || kept.front() == kXoff)) {
      kept = kept.sliced(1);
    }
  }
  if (!kept.isEmpty()) {
    if (program_.isEmpty()) {
      began_ = QDateTime::currentDateTime();
      firstByteAt_ = span.from;
    }
    program_ += kept;
    lastByteAt_ = span.to;
    quietSince_ = span.to;
  }
  if (buffer_.Arrived(bytes.size(), span.from, span.to) == ControlBuffer::Signal::kHold &&
      !options_.rts) {
    SendControl(kXoff);
  }
}

void VirtualControl::OnTick() {
  const double now = Now();
  if (Punching()) {
    PumpPunch(now);
  } else if (Receiving()) {
    if (peer_) Look(now);
    return;
  }
  ScheduleTick(now);
}

void VirtualControl::ScheduleTick(double now) {
  constexpr double kNothingDue = 1e9;
  double wait = kNothingDue;
  if (Punching()) wait = kTickMs / 1000.0;
  if (Receiving() && peer_) {
    if (!readable_->isEnabled()) {
      // Characters wait: the next ones are due within a tick, and the high mark may come sooner.
      wait = std::min({wait, kTickMs / 1000.0, buffer_.SecondsUntilHigh(now, bytesPerSecond_)});
    }
    if (buffer_.Holding()) {
      wait = std::min(wait, buffer_.SecondsUntilLow(now));
    } else if (!program_.isEmpty()) {
      wait = std::min(wait, quietSince_ + options_.gapSeconds - now);
    }
  }
  if (wait >= kNothingDue) {
    tickTimer_.stop();
    return;
  }
  tickTimer_.start(static_cast<int>(std::clamp(std::ceil(wait * 1000), 1.0, 1e9)));
}

void VirtualControl::EndProgram() {
  const Unframed unframed = Unframe(program_);
  const qint64 overruns = buffer_.Overruns();
  const int holds = buffer_.Holds();
  buffer_.ResetCounts();
  const double longestDry = longestDry_;
  longestDry_ = 0;
  dryFrom_ = -1;
  const double duration = lastByteAt_ - firstByteAt_;
  const qsizetype received = program_.size();
  program_.clear();
  if (unframed.program.isEmpty()) {
    output_.line(QStringLiteral("Received %1 bytes of leader and trailer only: nothing saved.")
                     .arg(received));
    return;
  }
  const QString path = FreePathIn(options_.outFolder, FileNameFor(unframed.program, began_));
  if (const auto failure = WriteWholeFile(path, unframed.program)) {
    output_.error(QStringLiteral("a program of %1 bytes could not be saved as %2: %3")
                      .arg(unframed.program.size())
                      .arg(path, *failure));
    exitStatus_ = 1;
    return;
  }
  output_.line(
      QStringLiteral(
          "Received %1: %2 bytes, %3 lines, %4, %5 holds, %6 overruns, leader %7, trailer %8, "
          "longest wait for data %9 ms")
          .arg(QFileInfo(path).fileName())
          .arg(unframed.program.size())
          .arg(LineCount(unframed.program))
          .arg(Seconds(duration))
          .arg(holds)
          .arg(overruns)
          .arg(unframed.leader, unframed.trailer)
          .arg(std::lround(longestDry * 1000)));
}

void VirtualControl::SendControl(char c) {
  if (!peer_) return;
  controls_.append(c);
  Pump();
}

void VirtualControl::Pump() {
  while (!controls_.isEmpty()) {
    const qint64 put = pty_.Write(controls_.constData(), controls_.size());
    if (put < 0) {
      output_.error(pty_.ErrorText());
      controls_.clear();
      return;
    }
    if (put == 0) {
      writable_->setEnabled(true);
      return;
    }
    controls_.remove(0, put);
  }
}

void VirtualControl::SendStartSignal(bool tell) {
  if (!peer_) {
    if (tell) output_.line(QStringLiteral("Nobody has the port open: no start signal sent."));
    return;
  }
  SendControl(options_.startSignal == StartSignal::kXon ? kXon : kDc2);
  if (tell) output_.line(QStringLiteral("Start signal sent."));
}

void VirtualControl::Key() {
  const bool wasPunching = Punching();
  // Quorva closes and reopens its port when it sets it up: the look every 50 ms may not have
  // seen it come back yet.
  if (!peer_ && peerTimer_.isActive()) CheckPeer();
  if (!Receiving()) {
    StartPunch();
  } else if (options_.startSignal != StartSignal::kNone) {
    SendStartSignal(true);
  } else if (Requesting()) {
    // An open seen just now has sent the request already.
    if (wasPunching || !Punching()) PunchRequest();
  } else {
    output_.line(
        QStringLiteral("A key does nothing here: start with --punch FILE or --start-signal."));
  }
}

void VirtualControl::StartPunch() {
  if (Punching()) {
    output_.line(QStringLiteral("Still punching."));
    return;
  }
  if (!peer_) {
    output_.line(QStringLiteral("Nobody has the port open: start the receive in Quorva first."));
    return;
  }
  QByteArray text;
  if (const auto failure = ReadPunchFile(options_.punchFile, &text)) {
    output_.error(*failure);
    return;
  }
  BeginPunch(options_.punchFile, text);
}

void VirtualControl::PunchRequest() {
  if (Punching()) {
    output_.line(QStringLiteral("Still punching."));
    return;
  }
  if (!peer_) {
    requestPunched_ = false;
    output_.line(QStringLiteral("Nobody has the port open: the request goes when it is opened."));
    return;
  }
  if (!program_.isEmpty()) {
    output_.line(QStringLiteral("Receiving a program: no request sent."));
    return;
  }
  // The receiving side follows no Xon/Xoff: whatever it saw last says nothing about now. While
  // the request goes, the control reads the line for Quorva's Xoff and Xon.
  heldByXoff_ = false;
  readable_->setEnabled(true);
  BeginPunch(
      QStringLiteral("the request for %1 (O%2)").arg(options_.requestName, options_.requestNumber),
      RequestProgram(options_.requestName, options_.requestNumber));
}

void VirtualControl::BeginPunch(const QString& what, const QByteArray& text) {
  const QByteArray nuls(options_.leaderNuls, '\0');
  punchData_ = nuls + text + nuls;
  punchWhat_ = what;
  punchPos_ = 0;
  const double now = Now();
  punchBudget_ = 0;
  punchLastAt_ = now;
  punchStartedAt_ = now;
  output_.line(QStringLiteral("Punching %1: %2 bytes.").arg(what).arg(text.size()));
  PumpPunch(now);
  ScheduleTick(now);
}

void VirtualControl::PumpPunch(double now) {
  // The line sends one character per character time; a control held by Xoff saves up none.
  const bool held = heldByXoff_ && !options_.rts;
  punchBudget_ = held ? 0
                      : std::min(punchBudget_ + (now - punchLastAt_) * bytesPerSecond_,
                                 bytesPerSecond_ * kTickMs * 2 / 1000 + 1);
  punchLastAt_ = now;
  const qint64 due =
      std::min<qint64>(static_cast<qint64>(punchBudget_), punchData_.size() - punchPos_);
  if (due <= 0) return;
  const qint64 put = pty_.Write(punchData_.constData() + punchPos_, due);
  if (put < 0) {
    output_.error(pty_.ErrorText());
    punchData_.clear();
    punchPos_ = 0;
    return;
  }
  punchPos_ += put;
  punchBudget_ -= static_cast<double>(put);
  // Quorva takes nothing: its RTS is down, or it is slow to read. The rest waits.
  if (put < due) writable_->setEnabled(true);
  if (!Punching()) {
    const qsizetype body = punchData_.size() - 2 * options_.leaderNuls;
    output_.line(QStringLiteral("Punched %1: %2 bytes, %3 lines, %4.")
                     .arg(punchWhat_)
                     .arg(body)
                     .arg(LineCount(punchData_.mid(options_.leaderNuls, body)))
                     .arg(Seconds(now - punchStartedAt_)));
    punchData_.clear();
    punchPos_ = 0;
    if (Receiving()) {
      // The request is out: the control listens for the answer, and the gap that ends it counts
      // from here, not from what came while it was punching.
      requestPunched_ = true;
      line_.Rest(now);
      if (!program_.isEmpty()) quietSince_ = now;
    }
  }
}

int VirtualControl::Finish() {
  peerTimer_.stop();
  tickTimer_.stop();
  repeatTimer_.stop();
  if (readable_ && Receiving()) {
    // What Quorva sent before the end is the program's, whether the line had brought it yet or
    // not. A pseudo-terminal holds some tens of kilobytes: the bound keeps a Quorva that goes on
    // writing from keeping the control here.
    constexpr qsizetype kMostLeft = 1 << 20;
    const double now = Now();
    if (program_.isEmpty()) {
      began_ = QDateTime::currentDateTime();
      firstByteAt_ = now;
    }
    const qsizetype before = program_.size();
    while (pty_.Handle() >= 0 && program_.size() - before < kMostLeft &&
           pty_.Read(program_, kMostLeft - (program_.size() - before)) ==
               PseudoTerminal::ReadResult::kData) {
    }
    if (program_.size() > before) lastByteAt_ = now;
  }
  if (!program_.isEmpty()) EndProgram();
  if (Punching()) {
    output_.line(QStringLiteral("Punch stopped after %1 of %2 bytes.")
                     .arg(punchPos_)
                     .arg(punchData_.size()));
  }
  tickTimer_.stop();
  readable_.reset();
  writable_.reset();
  RemoveLink();
  pty_.Close();
  return exitStatus_;
}

void VirtualControl::RemoveLink() {
  if (!linked_) return;
  linked_ = false;
  // Only the link this control made: another run may have taken the path since.
  const QString target = QFileInfo(options_.link).symLinkTarget();
  if (target == pty_.SlaveName()) QFile::remove(options_.link);
}

}  // namespace quorva::vcnc
