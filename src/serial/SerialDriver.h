#pragma once

#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>
#include <memory>

// What the serial component asks of the operating system's serial driver directly, past
// QSerialPort: the driver's own queues and writes that never block. Each function has a POSIX
// body (ioctl, write, poll) and a Windows one.
namespace quorva {

// Bytes the driver holds for sending that are not yet on the wire (TIOCOUTQ); 0 where the
// system cannot tell. A pseudo-terminal always reports 0.
int DriverOutputQueue(QSerialPort& port);

// Bytes the driver has received that nobody has read yet (FIONREAD); 0 where the system cannot
// tell, in which case the event loop's readyRead announces them.
int DriverInputWaiting(QSerialPort& port);

// Hands bytes to the driver without blocking. Returns how many it took (0 when its queue is
// full), or -1 when the line has failed, with the reason in failure.
qint64 WriteToDriver(QSerialPort& port, const char* data, qint64 size, QString& failure);

// A notifier that fires when a driver that refused a write can take bytes again; disabled at
// first. None where writes go through QSerialPort's own buffer (Windows).
std::unique_ptr<QSocketNotifier> CreateDriverRoomNotifier(QSerialPort& port);

// True when the device is gone: a USB adapter pulled out, a pseudo-terminal whose other side
// closed. A line that merely has nothing to read is not gone.
bool DriverHungUp(QSerialPort& port);

}  // namespace quorva
