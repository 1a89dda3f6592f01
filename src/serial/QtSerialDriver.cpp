#include "serial/QtSerialDriver.h"

#include <QtGlobal>
#include <algorithm>

#include "serial/PortNames.h"
#include "serial/SerialComponent.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quorva {

namespace {

// What is asked of the system's serial driver directly, past QSerialPort. Each has a POSIX body
// (ioctl, write, poll) and a Windows one.
#ifdef Q_OS_WIN

// Bytes the driver holds for sending that are not yet on the wire.
int SystemOutputQueue(QSerialPort& port) {
  COMSTAT status{};
  DWORD errors = 0;
  if (!ClearCommError(port.handle(), &errors, &status)) return 0;
  return static_cast<int>(status.cbOutQue);
}

// QSerialPort's overlapped reads keep the driver's queue empty and announce data by readyRead.
int SystemInputWaiting(QSerialPort&) {
  return 0;
}

qint64 WriteToSystem(QSerialPort& port, const char* data, qint64 size, QString& failure) {
  const qint64 taken = port.write(data, size);
  if (taken < 0) failure = port.errorString();
  return taken;
}

// Writes go through QSerialPort's own buffer, whose bytesWritten tells of room.
std::unique_ptr<QSocketNotifier> CreateRoomNotifier(QSerialPort&) {
  return nullptr;
}

// QSerialPort reports a removed device as ResourceError; nothing more to ask the system.
bool SystemHungUp(QSerialPort&) {
  return true;
}

#else

// TIOCOUTQ; a pseudo-terminal always reports 0.
int SystemOutputQueue(QSerialPort& port) {
  int queued = 0;
  if (::ioctl(port.handle(), TIOCOUTQ, &queued) == -1) return 0;
  return queued;
}

// FIONREAD: received bytes nobody has read yet.
int SystemInputWaiting(QSerialPort& port) {
  int waiting = 0;
  if (::ioctl(port.handle(), FIONREAD, &waiting) == -1) return 0;
  return waiting;
}

qint64 WriteToSystem(QSerialPort& port, const char* data, qint64 size, QString& failure) {
  for (;;) {
    const ssize_t written = ::write(port.handle(), data, static_cast<size_t>(size));
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    failure = QString::fromLocal8Bit(std::strerror(errno));
    return -1;
  }
}

std::unique_ptr<QSocketNotifier> CreateRoomNotifier(QSerialPort& port) {
  auto notifier = std::make_unique<QSocketNotifier>(port.handle(), QSocketNotifier::Write);
  notifier->setEnabled(false);
  return notifier;
}

// A USB adapter pulled out, a pseudo-terminal whose other side closed. A line that merely has
// nothing to read is not gone.
bool SystemHungUp(QSerialPort& port) {
  pollfd line{port.handle(), POLLIN, 0};
  if (::poll(&line, 1, 0) == -1) return errno == EBADF;
  return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

#endif

QSerialPort::DataBits DataBitsFor(int bits) {
  return bits == 7 ? QSerialPort::Data7 : QSerialPort::Data8;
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

QSerialPort::StopBits StopBitsFor(int bits) {
  return bits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

QSerialPort::FlowControl FlowControlFor(bool hardware) {
  return hardware ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl;
}

}  // namespace

QtSerialDriver::QtSerialDriver() {
  QObject::connect(&port_, &QSerialPort::readyRead, &port_, [this] {
    if (!fetching_) InSignal(events_.inputArrived);
  });
  QObject::connect(&port_, &QSerialPort::bytesWritten, &port_,
                   [this] { InSignal(events_.roomForOutput); });
  QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                   [this](QSerialPort::SerialPortError error) { OnPortError(error); });
}

QtSerialDriver::~QtSerialDriver() {
  CloseNow();
}

void QtSerialDriver::InSignal(const std::function<void()>& handler) {
  if (!handler) return;
  ++signalDepth_;
  handler();
  --signalDepth_;
}

bool QtSerialDriver::Open(int portIndex, const LineSettings& settings) {
  const QString device = DeviceNameForPort(portIndex);
  if (device.isEmpty()) {
    CloseNow();
    deviceName_.clear();
    errorText_ = QStringLiteral("There is no device for port index %1").arg(portIndex);
    return false;
  }
  return OpenDevice(device, settings);
}

bool QtSerialDriver::OpenDevice(const QString& device, const LineSettings& settings) {
  CloseNow();
  lost_ = false;
  errorText_.clear();
  deviceName_ = device;
  port_.setPortName(deviceName_);
  port_.setBaudRate(settings.bitsPerSecond);
  port_.setDataBits(DataBitsFor(settings.dataBits));
  port_.setParity(ParityFor(settings.parityCode));
  port_.setStopBits(StopBitsFor(settings.stopBits));
  port_.setFlowControl(FlowControlFor(settings.hardwareFlow));
  if (!port_.open(QIODevice::ReadWrite)) {
    errorText_ = port_.errorString();
    return false;
  }
  pseudoTerminal_ = IsPseudoTerminal();
  room_ = CreateRoomNotifier(port_);
  if (room_) {
    QObject::connect(room_.get(), &QSocketNotifier::activated, &port_, [this] {
      room_->setEnabled(false);
      InSignal(events_.roomForOutput);
    });
  }
  return true;
}

void QtSerialDriver::Close() {
  if (signalDepth_ == 0) {
    CloseNow();
    return;
  }
  // Closing QSerialPort inside one of its own signals pulls the ground from under it: closed from
  // the event loop instead.
  closePending_ = true;
  QMetaObject::invokeMethod(
      &port_,
      [this] {
        if (closePending_) CloseNow();
      },
      Qt::QueuedConnection);
}

void QtSerialDriver::CloseNow() {
  closePending_ = false;
  room_.reset();
  if (!port_.isOpen()) return;
  closing_ = true;
  // Unsent output is thrown away, so closing never waits for a held line to drain. A
  // pseudo-terminal never waits, and what it holds is the machine's already: its output queue
  // cannot be read (it always reads 0), and what a flush would throw away could not be told
  // from what the machine got.
  port_.clear(pseudoTerminal_ ? QSerialPort::Input : QSerialPort::AllDirections);
  port_.close();
  closing_ = false;
}

bool QtSerialDriver::Noted(bool done) {
  if (!done) errorText_ = port_.errorString();
  port_.clearError();
  return done;
}

bool QtSerialDriver::SetRate(int bitsPerSecond) {
  return Noted(port_.setBaudRate(bitsPerSecond));
}

bool QtSerialDriver::SetDataBits(int bits) {
  return Noted(port_.setDataBits(DataBitsFor(bits)));
}

bool QtSerialDriver::SetParity(int parityCode) {
  return Noted(port_.setParity(ParityFor(parityCode)));
}

bool QtSerialDriver::SetStopBits(int bits) {
  return Noted(port_.setStopBits(StopBitsFor(bits)));
}

bool QtSerialDriver::SetHardwareFlow(bool on) {
  return Noted(port_.setFlowControl(FlowControlFor(on)));
}

bool QtSerialDriver::SetRts(bool raised) {
  return Noted(port_.setRequestToSend(raised));
}

bool QtSerialDriver::SetDtr(bool raised) {
  return Noted(port_.setDataTerminalReady(raised));
}

bool QtSerialDriver::IsPseudoTerminal() {
  // A pseudo-terminal refuses the modem-line ioctls; that is how it is told from a real port.
  port_.clearError();
  port_.pinoutSignals();
  const bool pseudoTerminal = port_.error() == QSerialPort::UnsupportedOperationError;
  port_.clearError();
  return pseudoTerminal;
}

qint64 QtSerialDriver::Write(const char* data, qint64 size) {
  if (lost_ || !port_.isOpen()) return -1;
  return WriteToSystem(port_, data, size, errorText_);
}

void QtSerialDriver::WatchForRoom() {
  if (room_) room_->setEnabled(true);
}

int QtSerialDriver::OutputQueued() {
  if (!port_.isOpen()) return 0;
  // A pseudo-terminal's count is always 0: not worth a call into the system at every ask.
  if (pseudoTerminal_) return static_cast<int>(port_.bytesToWrite());
  return static_cast<int>(port_.bytesToWrite()) + SystemOutputQueue(port_);
}

int QtSerialDriver::OutputLostByClose() {
  if (!port_.isOpen()) return 0;
  // A pseudo-terminal's own buffers are not flushed by a close (see CloseNow).
  return pseudoTerminal_ ? static_cast<int>(port_.bytesToWrite()) : OutputQueued();
}

QByteArray QtSerialDriver::Read(qint64 max) {
  if (!port_.isOpen() || max <= 0) return {};
  // Each pass takes one read of the system; the bound only keeps a flood from holding the caller.
  fetching_ = true;
  for (int pass = 0; pass < 16 && !lost_ && port_.isOpen() && SystemInputWaiting(port_) > 0;
       ++pass) {
    if (!port_.waitForReadyRead(0)) break;
  }
  fetching_ = false;
  const qint64 available = std::min(max, port_.bytesAvailable());
  return available > 0 ? port_.read(available) : QByteArray();
}

void QtSerialDriver::FlushInput() {
  if (port_.isOpen()) port_.clear(QSerialPort::Input);
}

void QtSerialDriver::OnPortError(QSerialPort::SerialPortError error) {
  if (error != QSerialPort::ResourceError || closing_ || lost_ || !port_.isOpen()) return;
  // Only a device that has hung up is lost; a resource error on a line that still answers is
  // passed over.
  if (!SystemHungUp(port_)) return;
  lost_ = true;
  InSignal([this] {
    if (events_.lineLost) events_.lineLost(QStringLiteral("the device was removed or hung up"));
  });
}

}  // namespace quorva
