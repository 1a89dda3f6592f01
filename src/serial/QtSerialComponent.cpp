#include "serial/QtSerialComponent.h"

#include <algorithm>

#include "serial/PortNames.h"
#include "serial/SerialDriver.h"

namespace quorva {

namespace {

// The send and receive paths call in once per byte; asking the driver each time would cost more
// than the byte. New input and output are moved at most this often between events.
constexpr qint64 kPumpSpacingNs = 100'000;
constexpr qint64 kInputPollSpacingNs = 100'000;
constexpr qint64 kDriverAskSpacingNs = 100'000;

// How often the driver's output queue is watched while output is pending: a waiting sender
// sees its queue empty within about this time.
constexpr int kOutputPollMs = 1;

// Under Xon/Xoff the driver holds about two milliseconds of line time, never fewer than 4 nor
// more than 32 characters, so what follows an Xoff is a few characters whatever the driver does.
constexpr int kPacedQueueMin = 4;
constexpr int kPacedQueueMax = 32;
constexpr int kPacedQueueMs = 2;

// A pseudo-terminal's driver reports no output queue (TIOCOUTQ stays 0 however much it holds),
// so it is handed pieces no larger than the most a real port's driver holds, with the input
// looked at before each: at most one piece follows an Xoff that has reached the driver. Smaller
// pieces cost a kernel hand-over each and halve the rate on a loaded machine.
constexpr int kVirtualLinePiece = 32;

constexpr qsizetype kCompactAfter = 4096;

// Under RTS/CTS the component stops taking input once InHighLimit bytes wait unread, and
// QSerialPort reads no more than this ahead, so the bytes stay in the driver and its RTS holds
// the machine, as a driver's own buffer would: a machine is held, never cut off, while the
// program does not read.
constexpr qint64 kHardwareFlowReadBuffer = 512;

QSerialPort::DataBits DataBitsFor(int code) {
  return code == serial_code::kDataBits7 ? QSerialPort::Data7 : QSerialPort::Data8;
}

QSerialPort::Parity ParityFor(int code) {
  switch (code) {
    case serial_code::kParityEven:
      return QSerialPort::EvenParity;
    case serial_code::kParityOdd:
      return QSerialPort::OddParity;
    default:
      return QSerialPort::NoParity;
  }
}

QSerialPort::StopBits StopBitsFor(int code) {
  return code == serial_code::kStopBits2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

// Xon/Xoff is the component's own; only RTS/CTS is left to the driver.
QSerialPort::FlowControl FlowControlFor(int mode) {
  return mode == serial_code::kFlowRtsCts ? QSerialPort::HardwareControl
                                          : QSerialPort::NoFlowControl;
}

}  // namespace

QtSerialComponent::QtSerialComponent() {
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
    const bool wasHeld = heldByXoff_;
    TakeInput();
    if (wasHeld != heldByXoff_) {
      if (!heldByXoff_) Pump();
      UpdatePollTimer();
    }
  });
  QObject::connect(&port_, &QSerialPort::bytesWritten, &port_, [this] { Pump(); });
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                   [this](QSerialPort::SerialPortError error) { OnPortError(error); });
  outputPoll_.setInterval(kOutputPollMs);
  outputPoll_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&outputPoll_, &QTimer::timeout, &port_, [this] {
    Pump();
    if (IsOpen()) {
      driverQueued_ = DriverOutputQueue(port_);
      sinceDriverAsked_.restart();
    }
    UpdatePollTimer();
  });
  sincePump_.start();
  sinceDriverAsked_.start();
  sinceInputPolled_.start();
}

QtSerialComponent::~QtSerialComponent() {
  Close();
}

bool QtSerialComponent::IsOpen() const {
  return port_.isOpen() && !lost_;
}

void QtSerialComponent::SetOpen(bool open) {
  if (open) {
    if (!IsOpen()) Open();
  } else {
    Close();
  }
}

void QtSerialComponent::Open() {
  Close();
  lost_ = false;
  lastError_.clear();
  deviceName_ = DeviceNameForPort(PortIndex());
  if (deviceName_.isEmpty()) {
    lastError_ = QStringLiteral("There is no device for port index %1").arg(PortIndex());
    return;
  }
  port_.setPortName(deviceName_);
  CopySettingsToPort();
  LimitReadingForFlow();
  if (!port_.open(QIODevice::ReadWrite) && !OpenAsVirtualLine()) return;
  driverRoom_ = CreateDriverRoomNotifier(port_);
  if (driverRoom_) {
    QObject::connect(driverRoom_.get(), &QSocketNotifier::activated, &port_, [this] {
      driverRoom_->setEnabled(false);
      Pump();
    });
  }
  virtualLine_ = IsPseudoTerminal();
  try {
    ApplyModemLines();
  } catch (const SerialError& error) {
    const QString reason = QString::fromStdString(error.what());
    Close();
    lastError_ = reason;
  }
}

bool QtSerialComponent::OpenAsVirtualLine() {
  const QString refusal =
      QStringLiteral("Cannot open %1: %2").arg(deviceName_, port_.errorString());
  // A pseudo-terminal that already carries a framing of its own can refuse, as it opens, a word
  // length or parity it cannot take. It opens at eight bits without parity and keeps the
  // machine's settings; a real port that refuses them is an error.
  port_.setDataBits(QSerialPort::Data8);
  port_.setParity(QSerialPort::NoParity);
  port_.setStopBits(QSerialPort::OneStop);
  const bool opened = port_.open(QIODevice::ReadWrite);
  if (opened && IsPseudoTerminal()) return true;
  if (opened) port_.close();
  lastError_ = refusal;
  return false;
}

bool QtSerialComponent::IsPseudoTerminal() {
  // A pseudo-terminal refuses the modem-line ioctls; that is how it is told from a real port.
  port_.clearError();
  port_.pinoutSignals();
  const bool virtualLine = port_.error() == QSerialPort::UnsupportedOperationError;
  port_.clearError();
  return virtualLine;
}

void QtSerialComponent::Close() {
  outputPoll_.stop();
  outQueue_.clear();
  outHead_ = 0;
  driverQueued_ = 0;
  heldByXoff_ = false;
  inQueue_.clear();
  driverRoom_.reset();
  if (!port_.isOpen()) return;
  closing_ = true;
  // Unsent output is thrown away, so closing never waits for a held line to drain.
  port_.clear(QSerialPort::AllDirections);
  port_.close();
  closing_ = false;
}

void QtSerialComponent::CopySettingsToPort() {
  port_.setBaudRate(BitsPerSecond(RateCode()));
  port_.setDataBits(DataBitsFor(DataBitsCode()));
  port_.setParity(ParityFor(ParityCode()));
  port_.setStopBits(StopBitsFor(StopBitsCode()));
  port_.setFlowControl(FlowControlFor(FlowMode()));
}

template <typename Setter>
void QtSerialComponent::ApplyToPort(const char* what, Setter setter) {
  port_.clearError();
  if (setter()) return;
  if (virtualLine_) return;  // nothing to frame or signal on a pseudo-terminal: keep the setting
  throw SerialError(QStringLiteral("%1 refused the %2 setting: %3")
                        .arg(deviceName_, QLatin1String(what), port_.errorString())
                        .toStdString());
}

void QtSerialComponent::ApplyLineSettings() {
  if (!IsOpen()) return;  // kept for the next open
  ApplyToPort("rate", [this] { return port_.setBaudRate(BitsPerSecond(RateCode())); });
  ApplyToPort("data bits", [this] { return port_.setDataBits(DataBitsFor(DataBitsCode())); });
  ApplyToPort("parity", [this] { return port_.setParity(ParityFor(ParityCode())); });
  ApplyToPort("stop bits", [this] { return port_.setStopBits(StopBitsFor(StopBitsCode())); });
  ApplyToPort("flow control", [this] { return port_.setFlowControl(FlowControlFor(FlowMode())); });
  if (FlowMode() != serial_code::kFlowXonXoff) heldByXoff_ = false;
  LimitReadingForFlow();
  ApplyRts();  // leaving RTS/CTS gives the line back to the program
  Pump();
}

void QtSerialComponent::ApplyModemLines() {
  if (!IsOpen()) return;  // kept for the next open
  ApplyToPort("DTR", [this] { return port_.setDataTerminalReady(DtrLine()); });
  ApplyRts();
}

void QtSerialComponent::ApplyRts() {
  // Under RTS/CTS the driver raises and drops RTS itself.
  if (FlowMode() == serial_code::kFlowRtsCts) return;
  ApplyToPort("RTS", [this] { return port_.setRequestToSend(RtsLine()); });
}

void QtSerialComponent::RequireLine() const {
  if (IsOpen()) return;
  if (lost_) throw SerialError(lastError_.toStdString());
  RequireOpen();
}

int QtSerialComponent::InCount() {
  RequireLine();
  PollInputSometimes();
  return static_cast<int>(inQueue_.size());
}

int QtSerialComponent::OutCount() {
  RequireLine();
  // Whoever asks is waiting for the queue to empty (a sender before its next block): hand the
  // driver what it can take now rather than at the next poll.
  if (QueuedBytes() > 0) Pump();
  if (sinceDriverAsked_.nsecsElapsed() >= kDriverAskSpacingNs) {
    driverQueued_ = DriverOutputQueue(port_);
    sinceDriverAsked_.restart();
  }
  return QueuedBytes() + static_cast<int>(port_.bytesToWrite()) + driverQueued_;
}

void QtSerialComponent::FlushInput() {
  RequireLine();
  if (FlowMode() == serial_code::kFlowRtsCts) {
    // What the hold left in the driver was received too; no byte of it steers the output.
    port_.clear(QSerialPort::Input);
  } else {
    // Reading the driver out first, rather than flushing it, keeps an Xon or Xoff waiting there
    // from being thrown away with the data.
    PollInput();
  }
  inQueue_.clear();
}

void QtSerialComponent::SendByte(int code) {
  RequireLine();
  outQueue_.append(static_cast<char>(code));
  PumpSometimes();
}

void QtSerialComponent::SendText(const QByteArray& text) {
  RequireLine();
  outQueue_.append(text);
  PumpSometimes();
}

int QtSerialComponent::ReadInput(QByteArray& text) {
  RequireLine();
  PollInput();
  text.clear();
  text.swap(inQueue_);
  TakeInput();  // under RTS/CTS, what the hold left in QSerialPort
  return static_cast<int>(text.size());
}

QString QtSerialComponent::LastError() const {
  return lastError_;
}

void QtSerialComponent::TakeInput() {
  if (!port_.isOpen()) return;
  qint64 available = port_.bytesAvailable();
  if (FlowMode() == serial_code::kFlowRtsCts) available = std::min(available, HardwareFlowRoom());
  if (available <= 0) return;
  const QByteArray data = port_.read(available);
  if (FlowMode() != serial_code::kFlowXonXoff) {
    inQueue_.append(data);
    return;
  }
  inQueue_.reserve(inQueue_.size() + data.size());
  for (const char byte : data) {
    const int code = static_cast<unsigned char>(byte);
    if (code == XoffChar()) {
      heldByXoff_ = true;
    } else if (code == XonChar()) {
      heldByXoff_ = false;
    } else {
      inQueue_.append(byte);
    }
  }
}

void QtSerialComponent::PollInput() {
  sinceInputPolled_.restart();
  if (FlowMode() == serial_code::kFlowRtsCts && HardwareFlowRoom() == 0) return;
  // Each pass takes one read of the driver (its readyRead lands in TakeInput); the bound only
  // keeps a flood from holding the caller here.
  for (int pass = 0; pass < 16 && IsOpen() && DriverInputWaiting(port_) > 0; ++pass) {
    if (!port_.waitForReadyRead(0)) break;
  }
  TakeInput();
}

qint64 QtSerialComponent::HardwareFlowRoom() const {
  const int holdAt = InHighLimit() > 0 ? InHighLimit() : InBufferSize();
  return std::max<qint64>(0, holdAt - inQueue_.size());
}

void QtSerialComponent::LimitReadingForFlow() {
  port_.setReadBufferSize(FlowMode() == serial_code::kFlowRtsCts ? kHardwareFlowReadBuffer : 0);
}

void QtSerialComponent::PollInputSometimes() {
  if (sinceInputPolled_.nsecsElapsed() >= kInputPollSpacingNs) PollInput();
}

void QtSerialComponent::PumpSometimes() {
  if (sincePump_.nsecsElapsed() >= kPumpSpacingNs) {
    Pump();
  } else if (!outputPoll_.isActive() && !heldByXoff_) {
    outputPoll_.start();
  }
}

void QtSerialComponent::Pump() {
  if (pumping_ || !IsOpen()) return;
  pumping_ = true;
  sincePump_.restart();
  if (FlowMode() == serial_code::kFlowXonXoff) {
    PumpPaced();
  } else {
    PumpAll();
  }
  DropSentBytes();
  pumping_ = false;
  UpdatePollTimer();
}

void QtSerialComponent::PumpAll() {
  while (QueuedBytes() > 0 && IsOpen()) {
    QString failure;
    const qint64 taken =
        WriteToDriver(port_, outQueue_.constData() + outHead_, QueuedBytes(), failure);
    if (taken < 0) {
      LoseLine(failure);
      return;
    }
    if (taken == 0) {
      WaitForDriverRoom();
      return;
    }
    outHead_ += taken;
  }
}

void QtSerialComponent::PumpPaced() {
  const int allowed = PacedDriverQueue();
  while (QueuedBytes() > 0) {
    // Never hand the driver a byte after an Xoff that has already arrived.
    PollInput();
    if (heldByXoff_ || !IsOpen()) return;
    int room = kVirtualLinePiece;
    if (!virtualLine_) {
      driverQueued_ = DriverOutputQueue(port_) + static_cast<int>(port_.bytesToWrite());
      sinceDriverAsked_.restart();
      room = allowed - driverQueued_;
      if (room <= 0) return;
    }
    QString failure;
    const qint64 taken = WriteToDriver(port_, outQueue_.constData() + outHead_,
                                       std::min(room, QueuedBytes()), failure);
    if (taken < 0) {
      LoseLine(failure);
      return;
    }
    if (taken == 0) {
      WaitForDriverRoom();
      return;
    }
    outHead_ += taken;
    if (!virtualLine_) driverQueued_ += static_cast<int>(taken);
  }
}

int QtSerialComponent::PacedDriverQueue() const {
  const int charactersPerSecond = BitsPerSecond(RateCode()) / 10;
  return std::clamp(charactersPerSecond * kPacedQueueMs / 1000, kPacedQueueMin, kPacedQueueMax);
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
                                    port_.bytesToWrite() > 0);
  if (pending && !outputPoll_.isActive()) {
    outputPoll_.start();
  } else if (!pending && outputPoll_.isActive()) {
    outputPoll_.stop();
  }
}

void QtSerialComponent::WaitForDriverRoom() {
  if (driverRoom_) driverRoom_->setEnabled(true);
}

void QtSerialComponent::OnPortError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ResourceError || closing_ || lost_ || !port_.isOpen()) return;
  // Only a device that has hung up is lost; a resource error on a line that still answers is
  // passed over.
  if (!DriverHungUp(port_)) return;
  LoseLine(QStringLiteral("the device was removed or hung up"));
}

void QtSerialComponent::LoseLine(const QString& reason) {
  if (lost_) return;
  lost_ = true;
  lastError_ = QStringLiteral("The port %1 was lost: %2").arg(deviceName_, reason);
  outputPoll_.stop();
  outQueue_.clear();
  outHead_ = 0;
  driverQueued_ = 0;
  // Closed from the event loop: this may run inside one of QSerialPort's own signals.
  QMetaObject::invokeMethod(
      &port_,
      [this] {
        if (lost_) Close();
      },
      Qt::QueuedConnection);
}

}  // namespace quorva
