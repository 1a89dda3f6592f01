#include <winsock2.h>

#include "serial/NetworkSocket.h"

namespace quorva::network_socket {

int OutputQueue(qintptr) {
  return 0;  // Windows does not tell what a socket has not yet sent
}

int Unsent(qintptr) {
  return 0;
}

int InputWaiting(qintptr socket) {
  u_long waiting = 0;
  if (::ioctlsocket(static_cast<SOCKET>(socket), FIONREAD, &waiting) != 0) return 0;
  return static_cast<int>(waiting);
}

void HalfClose(qintptr socket) {
  ::shutdown(static_cast<SOCKET>(socket), SD_SEND);
}

void Tune(qintptr) {}

qint64 Send(qintptr, const char*, qint64) {
  return 0;  // QTcpSocket's own write
}

}  // namespace quorva::network_socket
