#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cerrno>

#include "serial/NetworkSocket.h"

#ifdef __linux__
#include <linux/sockios.h>
#endif

namespace quorva::network_socket {

// SIOCOUTQ (TIOCOUTQ on a socket): bytes not yet sent or not yet acknowledged by the server.
int OutputQueue(qintptr socket) {
#ifdef TIOCOUTQ
  int queued = 0;
  if (::ioctl(static_cast<int>(socket), TIOCOUTQ, &queued) == -1) return 0;
  return queued;
#else
  (void)socket;
  return 0;
#endif
}

// SIOCOUTQNSD: bytes not yet sent; what is on its way to the server is not counted.
int Unsent(qintptr socket) {
#ifdef SIOCOUTQNSD
  int unsent = 0;
  if (::ioctl(static_cast<int>(socket), SIOCOUTQNSD, &unsent) == -1) return 0;
  return unsent;
#else
  return OutputQueue(socket);
#endif
}

int InputWaiting(qintptr socket) {
  int waiting = 0;
  if (::ioctl(static_cast<int>(socket), FIONREAD, &waiting) == -1) return 0;
  return waiting;
}

void HalfClose(qintptr socket) {
  ::shutdown(static_cast<int>(socket), SHUT_WR);
}

void Tune(qintptr socket) {
#ifdef __linux__
  const int fd = static_cast<int>(socket);
  const int idleSeconds = 5;
  const int probeSeconds = 2;
  const int probes = 3;
  const unsigned int unacknowledgedMs = 10'000;
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &probeSeconds, sizeof probeSeconds);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unacknowledgedMs, sizeof unacknowledgedMs);
#else
  (void)socket;
#endif
}

// Going past QTcpSocket saves the write notifier it arms and disarms around every write, each of
// which wakes the event loop: three system calls and a pass of the loop for every piece a sender
// hands over.
qint64 Send(qintptr socket, const char* data, qint64 size) {
  const ssize_t sent = ::send(static_cast<int>(socket), data, static_cast<size_t>(size),
                              MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent >= 0) return sent;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

}  // namespace quorva::network_socket
