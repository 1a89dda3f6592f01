/*
 * Answers queries with the values a test has set and drops sent bytes; calls that need a port go
 * through RequireOpen first.
 */
#include "support/FakeSerialPort.h"

namespace quorva {

void FakeSerialPort::SetOpen(bool open) {
  if (open) ++opens;
  // An attempt that openFails turns down still counts in opens, but leaves the port closed.
  open_ = open && !openFails;
}

int FakeSerialPort::InCount() {
  RequireOpen();
  return unread;
}

int FakeSerialPort::OutCount() {
  RequireOpen();
  return 0;
}

void FakeSerialPort::FlushInput() {
  RequireOpen();
  ++flushes;
  unread = 0;
}

void FakeSerialPort::SendByte(int) {
  RequireOpen();
}

void FakeSerialPort::SendText(const QByteArray&) {
  RequireOpen();
}

int FakeSerialPort::ReadInput(QByteArray& text) {
  RequireOpen();
  text.clear();
  return 0;
}

QString FakeSerialPort::LastError() const {
  return openFails ? QStringLiteral("No such device") : QString();
}

}  // namespace quorva
