/*
 * The constructor listens on a loopback port, never accepts, and fills the queue with its own
 * connections. port_ is set last, so it stays 0 when the listener cannot be set up.
 */
#include "support/SilentServer.h"

#ifndef Q_OS_WIN

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorva::testing_support {

SilentServer::SilentServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  // Linux still queues a connection with a backlog of 0, hence the fillers.
  if (::listen(listener_, 0) != 0) return;
  socklen_t length = sizeof address;
  // Bound to port 0, the socket got its port from the system; the fillers need the real one.
  if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
  // Connections nobody accepts fill the queue; the system drops what comes after them.
  for (int n = 0; n < 3; ++n) {
    // Non-blocking, or a connect to the full queue would hold up the constructor.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    fillers_.push_back(filler);
  }
  port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  for (const int filler : fillers_) ::close(filler);
  if (listener_ >= 0) ::close(listener_);
}

QString SilentServer::Url(const char* scheme) const {
  return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port_);
}

}  // namespace quorva::testing_support

#endif
