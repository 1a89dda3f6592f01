/*
 * Records an error text when asked to open and clears it when asked to close. The transfer calls
 * go through RequireOpen first, so ReadInput empties its argument only once that returns.
 */
#include "shell/UnavailablePort.h"

namespace quorva {

void UnavailablePort::SetOpen(bool open) {
  lastError_ = open ? QStringLiteral("This build of Quorva has no serial port support") : QString();
}

int UnavailablePort::InCount() {
  RequireOpen();
  return 0;
}

int UnavailablePort::OutCount() {
  RequireOpen();
  return 0;
}

void UnavailablePort::FlushInput() {
  RequireOpen();
}

void UnavailablePort::SendByte(int) {
  RequireOpen();
}

void UnavailablePort::SendText(const QByteArray&) {
  RequireOpen();
}

int UnavailablePort::ReadInput(QByteArray& text) {
  RequireOpen();
  text.clear();
  return 0;
}

}  // namespace quorva
