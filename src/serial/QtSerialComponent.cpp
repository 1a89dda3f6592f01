#include "serial/QtSerialComponent.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/Logging.h"
#include "serial/PortDriver.h"
#include "serial/XonXoffInput.h"

namespace quorva {

namespace {

// The send and receive paths call in once per byte; asking the driver each time would cost more
// than the byte. New input and output are moved at most this often between events.
constexpr double kPumpSpacing = 100e-6;
constexpr double kInputSpacing = 100e-6;
constexpr double kDriverAskSpacing = 100e-6;

// How often the driver's output queue is watched while output is pending: a waiting sender
// sees its queue empty within about this time.
constexpr int kOutputPollMs = 1;

// A pseudo-terminal's driver reports no output queue (TIOCOUTQ stays 0 however much it holds) and
// it has no line rate to pace by, so under Xon/Xoff it is handed small pieces, with the input
// looked at before each: at most one piece follows an Xoff that has reached the driver. Smaller
// pieces cost a kernel hand-over each and halve the rate on a loaded machine.
constexpr int kVirtualLinePiece = 32;

// Serving many lines at once, a pseudo-terminal is handed larger pieces, and one whose kernel
// buffer refused a write is tried again only after a pause: each hand-over wakes the kernel's
// worker on the far side, and a pseudo-terminal that refuses holds tens of KB already (seconds of
// line time at any rate), which is the machine's whatever the piece. The output poll is coarser
// too: the service's own tick keeps the queue moving.
constexpr int kBulkVirtualLinePiece = 1024;
constexpr double kBulkRetryAfterRefusal = 0.100;
constexpr int kBulkOutputPollMs = 100;

constexpr qsizetype kCompactAfter = 4096;

// Under RTS/CTS the component stops taking input once InHighLimit bytes wait unread, and the
// driver reads no more than this ahead, so the bytes stay in the system and its RTS holds the
// machine, as a driver's own buffer would: a machine is held, never cut off, while the program
// does not read.
constexpr qint64 kHardwareFlowReadAhead = 512;

int DataBitsOf(int code) {
  return code == serial_code::kDataBits7 ? 7 : 8;
}

int StopBitsOf(int code) {
  return code == serial_code::kStopBits2 ? 2 : 1;
}

// "9600 7E1 Xon/Xoff", as a setter reads a port's settings.
QString Described(const LineSettings& settings, int flowMode) {
  const char parity = settings.parityCode == serial_code::kParityEven  ? 'E'
                      : settings.parityCode == serial_code::kParityOdd ? 'O'
                                                                       : 'N';
  const char* flow = flowMode == serial_code::kFlowXonXoff  ? "Xon/Xoff"
                     : flowMode == serial_code::kFlowRtsCts ? "RTS/CTS"
                                                            : "no flow control";
  return QStringLiteral("%1 %2%3%4 %5")
      .arg(settings.bitsPerSecond)
      .arg(settings.dataBits)
      .arg(QLatin1Char(parity))
      .arg(settings.stopBits)
      .arg(QLatin1String(flow));
}

}  // namespace

QtSerialComponent::QtSerialComponent() : QtSerialComponent(std::make_unique<PortDriver>()) {}

QtSerialComponent::QtSerialComponent(std::unique_ptr<SerialDriver> driver, Clock& clock)
    : driver_(std::move(driver)), clock_(clock), steady_(clock.Now()) {
  driver_->SetEvents({
      .inputArrived = [this] { TakeInput(); },
      .roomForOutput = [this] { Pump(); },
      .lineLost = [this](const QString& reason) { LoseLine(reason); },
      .openSettled = [this] { OnOpenSettled(); },
  });
  outputPoll_ = clock_.CreateTicker(kOutputPollMs, [this] { OnTick(); });
}

void QtSerialComponent::SetBulkVirtualLine(bool bulk) {
  bulkVirtualLine_ = bulk;
  UpdatePollInterval();
}

void QtSerialComponent::SetPaceVirtualLine(bool pace) {
  paceVirtualLine_ = pace;
  UpdatePacing();
  UpdatePollInterval();
}

void QtSerialComponent::UpdatePollInterval() {
  const int interval = ServesInBulk() ? kBulkOutputPollMs : kOutputPollMs;
  if (outputPoll_->IntervalMs() == interval) return;
  const bool polling = outputPoll_->IsEnabled();
  outputPoll_ = clock_.CreateTicker(interval, [this] { OnTick(); });
  outputPoll_->SetEnabled(polling);
}

QtSerialComponent::~QtSerialComponent() {
  Close();
  driver_->SetEvents({});
}

bool QtSerialComponent::IsOpen() const {
  return driver_->IsOpen() && !lost_;
}

void QtSerialComponent::SetOpen(bool open) {
  if (open) {
    if (!IsOpen()) Open();
  } else {
    Close();
  }
}

LineSettings QtSerialComponent::Settings() const {
  return {.bitsPerSecond = BitsPerSecond(RateCode()),
          .dataBits = DataBitsOf(DataBitsCode()),
          .parityCode = ParityCode(),
          .stopBits = StopBitsOf(StopBitsCode()),
          .hardwareFlow = FlowMode() == serial_code::kFlowRtsCts};
}

QString QtSerialComponent::LogName() const {
  return logName_.isEmpty() ? QStringLiteral("COM%1").arg(PortIndex() + 1) : logName_;
}

void QtSerialComponent::Open() {
  Close();
  lost_ = false;
  lastError_.clear();
  LimitReadingForFlow();
  openedAt_ = Settings();
  if (!driver_->Open(PortIndex(), openedAt_)) {
    if (driver_->IsOpening()) {
      opening_ = true;
      linesWhileOpening_ = {{DtrLine(), RtsLine()}};
      qCInfo(lcSerial).noquote() << LogName() << "opening" << driver_->DeviceName();
      return;
    }
    if (!OpenAsVirtualLine()) {
      qCInfo(lcSerial).noquote() << LogName() << "not opened:" << lastError_;
      return;
    }
  }
  FinishOpen({{DtrLine(), RtsLine()}});
}

void QtSerialComponent::FinishOpen(const std::vector<ModemLines>& lines) {
  virtualLine_ = driver_->IsPseudoTerminal();
  UpdatePacing();
  UpdatePollInterval();
  qCInfo(lcSerial).noquote().nospace()
      << "opened " << LogName() << " as " << driver_->DeviceName() << " at "
      << Described(Settings(), FlowMode())
      << (virtualLine_ ? " (no line rate of its own: not paced)" : "");
  try {
    for (const ModemLines& line : lines) ApplyModemLines(line.dtr, line.rts);
  } catch (const SerialError& error) {
    const QString reason = QString::fromStdString(error.what());
    qCInfo(lcSerial).noquote() << "closed again at once:" << reason;
    Close();
    lastError_ = reason;
  }
}

void QtSerialComponent::OnOpenSettled() {
  if (!opening_) return;
  opening_ = false;
  // Taken first: a port that closes again at once (it refuses its lines) is settled too.
  const std::function<void()> then = TakeOpenSettled();
  if (!driver_->IsOpen()) {
    lastError_ = driver_->ErrorText();
    qCInfo(lcSerial).noquote() << LogName() << "not opened:" << lastError_;
  } else {
    // The lines as they were when the open began and at each change since, in that order, as a
    // port that had opened at once would have been given them.
    FinishOpen(std::exchange(linesWhileOpening_, {}));
    if (IsOpen() && Settings() != openedAt_) {
      // Settings changed while the port was opening go to it now, as to an open port.
      try {
        ApplyLineSettings();
      } catch (const SerialError& error) {
        const QString reason = QString::fromStdString(error.what());
        Close();
        lastError_ = reason;
      }
    }
  }
  if (then) then();
}

bool QtSerialComponent::OpenAsVirtualLine() {
  const QString device = driver_->DeviceName();
  if (device.isEmpty() || !driver_->MayOpenAtPlainSettings()) {
    lastError_ = driver_->ErrorText();
    return false;
  }
  const QString refusal = QStringLiteral("Cannot open %1: %2").arg(device, driver_->ErrorText());
  // A pseudo-terminal that already carries a framing of its own can refuse, as it opens, a word
  // length or parity it cannot take. It opens at eight bits without parity and keeps the
  // machine's settings; a real port that refuses them is an error.
  LineSettings plain = Settings();
  plain.dataBits = 8;
  plain.parityCode = serial_code::kParityNone;
  plain.stopBits = 1;
  if (driver_->Open(PortIndex(), plain)) {
    if (driver_->IsPseudoTerminal()) {
      qCInfo(lcSerial).noquote()
          << refusal << "- a pseudo-terminal: opened at 8N1, the machine's framing kept";
      return true;
    }
    driver_->Close();
  }
  lastError_ = refusal;
  return false;
}

void QtSerialComponent::Close() {
  opening_ = false;
  linesWhileOpening_.clear();
  ForgetOpenSettled();
  thrownAwayAtClose_ = 0;
  if (driver_->IsOpen()) {
    qCInfo(lcSerial).noquote() << "closing" << driver_->DeviceName() << "with" << QueuedBytes()
                               << "bytes not yet handed to the driver";
    thrownAwayAtClose_ = QueuedBytes() + driver_->OutputLostByClose();
  }
  outputPoll_->SetEnabled(false);
  outQueue_.clear();
  outHead_ = 0;
  driverQueued_ = 0;
  refusedAt_ = -1;
  heldByXoff_ = false;
  inQueue_.clear();
  pacer_.Reset();
  driver_->Close();
}

void QtSerialComponent::UpdatePacing() {
  const int bitsPerSecond = BitsPerSecond(RateCode());
  if ((virtualLine_ && !paceVirtualLine_) || bitsPerSecond <= 0) {
    pacer_.SetCharacterTime(0);
    return;
  }
  pacer_.SetCharacterTime(static_cast<double>(FrameBits(Settings())) / bitsPerSecond);
}

template <typename Setter>
void QtSerialComponent::ApplyToPort(const char* what, Setter setter) {
  if (setter()) return;
  const QString refusal =
      QStringLiteral("%1 refused the %2 setting: %3")
          .arg(driver_->DeviceName(), QLatin1String(what), driver_->ErrorText());
  if (virtualLine_) {
    // Nothing to frame or signal on a pseudo-terminal: keep the setting.
    qCDebug(lcSerial).noquote() << refusal << "- ignored on a pseudo-terminal";
    return;
  }
  qCInfo(lcSerial).noquote() << refusal;
  throw SerialError(refusal.toStdString());
}

void QtSerialComponent::ApplyLineSettings() {
  if (!IsOpen()) return;  // kept for the next open
  UpdatePacing();
  const LineSettings settings = Settings();
  ApplyToPort("rate", [&] { return driver_->SetRate(settings.bitsPerSecond); });
  ApplyToPort("data bits", [&] { return driver_->SetDataBits(settings.dataBits); });
  ApplyToPort("parity", [&] { return driver_->SetParity(settings.parityCode); });
  ApplyToPort("stop bits", [&] { return driver_->SetStopBits(settings.stopBits); });
  ApplyToPort("flow control", [&] { return driver_->SetHardwareFlow(settings.hardwareFlow); });
  if (FlowMode() != serial_code::kFlowXonXoff) heldByXoff_ = false;
  LimitReadingForFlow();
  ApplyRts(RtsLine());  // leaving RTS/CTS gives the line back to the program
  Pump();
}

void QtSerialComponent::ApplyModemLines() {
  if (opening_) {
    linesWhileOpening_.push_back({DtrLine(), RtsLine()});
    return;
  }
  if (!IsOpen()) return;  // kept for the next open
  ApplyModemLines(DtrLine(), RtsLine());
}

void QtSerialComponent::ApplyModemLines(bool dtr, bool rts) {
  ApplyToPort("DTR", [this, dtr] { return driver_->SetDtr(dtr); });
  ApplyRts(rts);
}

void QtSerialComponent::ApplyRts(bool raised) {
  // Under RTS/CTS the driver raises and drops RTS itself.
  if (FlowMode() == serial_code::kFlowRtsCts) return;
  ApplyToPort("RTS", [this, raised] { return driver_->SetRts(raised); });
}

void QtSerialComponent::RequireLine() const {
  if (IsOpen()) return;
  if (lost_) throw SerialError(lastError_.toStdString());
  RequireOpen();
}

int QtSerialComponent::InCount() {
  RequireLine();
  TakeInputSometimes();
  return static_cast<int>(inQueue_.size());
}

int QtSerialComponent::OutCount() {
  RequireLine();
  // A sender waiting on a held queue looks for the Xon itself: the release never rests on the
  // input signal alone, which a busy system may bring late.
  if (heldByXoff_ && QueuedBytes() > 0) {
    TakeInputSometimes();
    RequireLine();
  }
  // Whoever asks is waiting for the queue to empty (a sender before its next block): hand the
  // driver what it can take now rather than at the next poll. In bulk, only a whole piece goes
  // at once; the rest goes at the poll.
  if (QueuedBytes() > 0 && (!ServesInBulk() || QueuedBytes() >= kBulkVirtualLinePiece)) {
    Pump();
    RequireLine();
  }
  const double now = Elapsed();
  if (now - lastDriverAsk_ >= kDriverAskSpacing) AskDriverQueue();
  const int handedOver =
      pacer_.Paces() ? std::max(driverQueued_, pacer_.Unsent(now)) : driverQueued_;
  if (handedOver > 0 && QueuedBytes() == 0 && pacer_.Paces()) {
    // All that is left is the line's own time: a sender waiting for it is woken when it is over.
    clock_.WakeWithin(pacer_.SecondsUntilSent(now));
  }
  return QueuedBytes() + handedOver;
}

void QtSerialComponent::FlushInput() {
  RequireLine();
  if (FlowMode() == serial_code::kFlowRtsCts) {
    // What the hold left in the driver was received too; no byte of it steers the output.
    driver_->FlushInput();
  } else {
    // Reading the driver out first, rather than flushing it, keeps an Xon or Xoff waiting there
    // from being thrown away with the data. A driver that reads no further than the receive
    // buffer has room for is read out a buffer at a time; what it has not read yet is held at
    // the sender's end (a few rounds take all a driver holds).
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
      inQueue_.clear();
      if (TakeInput() == 0) break;
    }
  }
  inQueue_.clear();
}

void QtSerialComponent::SendByte(int code) {
  RequireLine();
  outQueue_.append(static_cast<char>(code));
  // In bulk, single characters are the receive's Xon and Xoff: they go at once.
  if (ServesInBulk()) {
    Pump();
  } else {
    PumpSometimes();
  }
}

void QtSerialComponent::SendText(const QByteArray& text) {
  RequireLine();
  outQueue_.append(text);
  if (ServesInBulk() && QueuedBytes() < kBulkVirtualLinePiece) {
    // Gathered into a piece; the poll hands over what a piece is not filled with.
    PollSoon();
    return;
  }
  PumpSometimes();
}

int QtSerialComponent::ReadInput(QByteArray& text) {
  RequireLine();
  TakeInput();
  text.clear();
  text.swap(inQueue_);
  TakeInput();  // under RTS/CTS, what the hold left in the driver
  return static_cast<int>(text.size());
}

QString QtSerialComponent::LastError() const {
  return lastError_;
}

qsizetype QtSerialComponent::TakeInput() {
  if (!IsOpen()) return 0;
  lastInputTaken_ = Elapsed();
  const QByteArray data = driver_->Read(InputRoom());
  if (data.isEmpty()) return 0;
  if (FlowMode() != serial_code::kFlowXonXoff) {
    inQueue_.append(data);
    return data.size();
  }
  const bool wasHeld = heldByXoff_;
  heldByXoff_ = TakeXonXoff(data, static_cast<char>(XonChar()), static_cast<char>(XoffChar()),
                            heldByXoff_, inQueue_);
  if (wasHeld == heldByXoff_) return data.size();
  qCDebug(lcSerial).nospace() << (heldByXoff_ ? "Xoff: output held with "
                                              : "Xon: output released with ")
                              << QueuedBytes() << " bytes waiting";
  if (!heldByXoff_) Pump();
  UpdatePollTimer();
  return data.size();
}

qint64 QtSerialComponent::InputRoom() const {
  if (FlowMode() == serial_code::kFlowRtsCts) return HardwareFlowRoom();
  if (driver_->UnreadInputHoldsSender()) {
    return std::max<qint64>(0, InBufferSize() - inQueue_.size());
  }
  return std::numeric_limits<qint64>::max();
}

void QtSerialComponent::TakeInputSometimes() {
  if (Elapsed() - lastInputTaken_ >= kInputSpacing) TakeInput();
}

qint64 QtSerialComponent::HardwareFlowRoom() const {
  const int holdAt = InHighLimit() > 0 ? InHighLimit() : InBufferSize();
  return std::max<qint64>(0, holdAt - inQueue_.size());
}

void QtSerialComponent::LimitReadingForFlow() {
  driver_->SetReadAhead(FlowMode() == serial_code::kFlowRtsCts ? kHardwareFlowReadAhead : 0);
}

void QtSerialComponent::PumpSometimes() {
  if (Elapsed() - lastPump_ >= kPumpSpacing) {
    Pump();
  } else {
    PollSoon();
  }
}

void QtSerialComponent::PollSoon() {
  if (!outputPoll_->IsEnabled() && !heldByXoff_) outputPoll_->SetEnabled(true);
}

void QtSerialComponent::Pump() {
  if (pumping_ || !IsOpen()) return;
  if (refusedAt_ >= 0) {
    if (Elapsed() - refusedAt_ < kBulkRetryAfterRefusal) return;
    refusedAt_ = -1;
  }
  pumping_ = true;
  lastPump_ = Elapsed();
  if (pacer_.Paces()) {
    PumpByLineTime();
  } else if (FlowMode() == serial_code::kFlowXonXoff) {
    PumpPieces();
  } else {
    PumpAll();
  }
  DropSentBytes();
  pumping_ = false;
  UpdatePollTimer();
}

void QtSerialComponent::PumpByLineTime() {
  if (FlowMode() == serial_code::kFlowXonXoff) {
    // Never hand the driver a byte after an Xoff that has already arrived.
    TakeInput();
    if (heldByXoff_ || !IsOpen()) return;
  }
  AskDriverQueue();
  const double now = Elapsed();
  const int room = std::min(pacer_.Room(now), QueuedBytes());
  if (room <= 0) return;
  pacer_.Handed(static_cast<int>(HandOver(room)), now);
}

void QtSerialComponent::PumpPieces() {
  const int piece = ServesInBulk() ? kBulkVirtualLinePiece : kVirtualLinePiece;
  while (QueuedBytes() > 0) {
    // Never hand the driver a byte after an Xoff that has already arrived.
    TakeInput();
    if (heldByXoff_ || !IsOpen()) return;
    if (HandOver(std::min(piece, QueuedBytes())) == 0) return;
  }
}

void QtSerialComponent::PumpAll() {
  while (QueuedBytes() > 0 && IsOpen()) {
    if (HandOver(QueuedBytes()) == 0) return;
  }
}

bool QtSerialComponent::ServesInBulk() const {
  return bulkVirtualLine_ && virtualLine_ && !paceVirtualLine_;
}

qint64 QtSerialComponent::HandOver(int size) {
  const qint64 taken = driver_->Write(outQueue_.constData() + outHead_, size);
  if (taken < 0) {
    LoseLine(driver_->ErrorText());
    return 0;
  }
  if (taken == 0) {
    if (FlowMode() == serial_code::kFlowRtsCts) {
      qCDebug(lcSerial) << "the driver takes no more: held by CTS or its queue is full";
    }
    if (ServesInBulk()) {
      refusedAt_ = Elapsed();
    } else {
      driver_->WatchForRoom();
    }
  }
  outHead_ += taken;
  return taken;
}

void QtSerialComponent::AskDriverQueue() {
  const double now = Elapsed();
  driverQueued_ = driver_->OutputQueued();
  lastDriverAsk_ = now;
  if (pacer_.Paces()) pacer_.DriverHolds(driverQueued_, now);
}

void QtSerialComponent::DropSentBytes() {
  if (outHead_ == outQueue_.size()) {
    outQueue_.resize(0);
    outHead_ = 0;
  } else if (outHead_ >= kCompactAfter && outHead_ * 2 >= outQueue_.size()) {
    outQueue_.remove(0, outHead_);
    outHead_ = 0;
  }
}

void QtSerialComponent::UpdatePollTimer() {
  const bool pending = IsOpen() && ((QueuedBytes() > 0 && !heldByXoff_) || driverQueued_ > 0 ||
                                    (pacer_.Paces() && pacer_.Unsent(Elapsed()) > 0));
  if (pending != outputPoll_->IsEnabled()) outputPoll_->SetEnabled(pending);
}

void QtSerialComponent::OnTick() {
  Pump();
  if (IsOpen()) AskDriverQueue();
  UpdatePollTimer();
}

void QtSerialComponent::LoseLine(const QString& reason) {
  if (lost_) return;
  lost_ = true;
  lastError_ = QStringLiteral("The port %1 was lost: %2").arg(driver_->DeviceName(), reason);
  qCInfo(lcSerial).noquote() << lastError_ << "-" << QueuedBytes()
                             << "bytes not yet handed to the driver are dropped";
  Close();
}

double QtSerialComponent::Elapsed() {
  return steady_.At(clock_.Now());
}

}  // namespace quorva
