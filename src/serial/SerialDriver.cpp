/*
 * Asks the system's serial driver directly about a QSerialPort: what is queued each way, whether
 * the device has hung up, and how much of a write it takes. Each function has a Windows and a
 * POSIX body, chosen at compile time. A queue count that cannot be had is reported as 0, not as an
 * error.
 */
#include "serial/SerialDriver.h"

#include <QtGlobal>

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

#ifdef Q_OS_WIN

int DriverOutputQueue(QSerialPort& port) {
  COMSTAT status{};
  DWORD errors = 0;
  if (!ClearCommError(port.handle(), &errors, &status)) return 0;
  return static_cast<int>(status.cbOutQue);
}

// QSerialPort's overlapped reads keep the driver's queue empty and announce data by readyRead.
int DriverInputWaiting(QSerialPort&) {
  return 0;
}

qint64 WriteToDriver(QSerialPort& port, const char* data, qint64 size, QString& failure) {
  const qint64 taken = port.write(data, size);
  if (taken < 0) failure = port.errorString();
  return taken;
}

// Null, since writes here go into QSerialPort's own buffer; a caller must test for it.
std::unique_ptr<QSocketNotifier> CreateDriverRoomNotifier(QSerialPort&) {
  return nullptr;
}

// QSerialPort reports a removed device as ResourceError; nothing more to ask the system.
bool DriverHungUp(QSerialPort&) {
  return true;
}

#else

int DriverOutputQueue(QSerialPort& port) {
  int queued = 0;
  if (::ioctl(port.handle(), TIOCOUTQ, &queued) == -1) return 0;
  return queued;
}

int DriverInputWaiting(QSerialPort& port) {
  int waiting = 0;
  if (::ioctl(port.handle(), FIONREAD, &waiting) == -1) return 0;
  return waiting;
}

// May take only part of the data, and gives 0 when the driver is full, so the caller keeps the
// rest; failure is set only with -1.
qint64 WriteToDriver(QSerialPort& port, const char* data, qint64 size, QString& failure) {
  for (;;) {
    const ssize_t written = ::write(port.handle(), data, static_cast<size_t>(size));
    if (written >= 0) return written;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    failure = QString::fromLocal8Bit(std::strerror(errno));
    return -1;
  }
}

std::unique_ptr<QSocketNotifier> CreateDriverRoomNotifier(QSerialPort& port) {
  auto notifier = std::make_unique<QSocketNotifier>(port.handle(), QSocketNotifier::Write);
  // A write notifier fires for as long as there is room, so left enabled it would keep waking the
  // event loop.
  notifier->setEnabled(false);
  return notifier;
}

bool DriverHungUp(QSerialPort& port) {
  pollfd line{port.handle(), POLLIN, 0};
  if (::poll(&line, 1, 0) == -1) return errno == EBADF;
  // poll reports these three flags unasked; a quiet line sets none and gives false.
  return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

#endif

}  // namespace quorva
