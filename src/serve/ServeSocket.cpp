/*
 * Finds out which user runs the other end of a connected local socket, and carries one request and
 * its answer over such a socket.
 */
#include "serve/ServeSocket.h"

#include <QByteArray>
#include <QElapsedTimer>

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quorva::serve_socket {

std::optional<qint64> PeerUser(QLocalSocket& socket) {
  const auto descriptor = static_cast<int>(socket.socketDescriptor());
#if defined(Q_OS_LINUX)
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return {};
  return credentials.uid;
#elif !defined(Q_OS_WIN)
  uid_t user = 0;
  gid_t group = 0;
  if (getpeereid(descriptor, &user, &group) != 0) return {};
  return user;
#else
  Q_UNUSED(descriptor);
  return {};
#endif
}

bool PeerIsOwnUser(QLocalSocket& socket) {
#ifdef Q_OS_WIN
  Q_UNUSED(socket);
  return true;
#else
  const std::optional<qint64> peer = PeerUser(socket);
  // A failed lookup leaves peer empty and counts as another user.
  return peer && *peer == static_cast<qint64>(getuid());
#endif
}

std::optional<QString> Exchange(QLocalSocket& socket, const QString& request, int timeoutMs) {
  socket.write(request.toUtf8() + '\n');
  QByteArray answer;
  QElapsedTimer waited;
  waited.start();
  // The end mark can arrive split over two reads, so the whole of answer is tested, and left
  // shrinks by the time already spent.
  while (!answer.endsWith(kAnswerEnd)) {
    const qint64 left = timeoutMs - waited.elapsed();
    if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) return std::nullopt;
    answer += socket.readAll();
  }
  // sizeof counts the closing NUL, so 4 - 1 = 3 bytes come off: "closed\n.\n" becomes "closed".
  answer.chop(static_cast<qsizetype>(sizeof kAnswerEnd) - 1);
  return QString::fromUtf8(answer);
}

}  // namespace quorva::serve_socket
