#include "serve/ServeSocket.h"

#include <QByteArray>
#include <QElapsedTimer>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quorva::serve_socket {

bool PeerIsOwnUser(QLocalSocket& socket) {
#ifdef Q_OS_LINUX
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                 &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == getuid();
#else
  Q_UNUSED(socket);
  return true;
#endif
}

std::optional<QString> Exchange(QLocalSocket& socket, const QString& request, int timeoutMs) {
  socket.write(request.toUtf8() + '\n');
  QByteArray answer;
  QElapsedTimer waited;
  waited.start();
  while (!answer.endsWith(kAnswerEnd)) {
    const qint64 left = timeoutMs - waited.elapsed();
    if (left <= 0 || !socket.waitForReadyRead(static_cast<int>(left))) return std::nullopt;
    answer += socket.readAll();
  }
  answer.chop(static_cast<qsizetype>(sizeof kAnswerEnd) - 1);
  return QString::fromUtf8(answer);
}

}  // namespace quorva::serve_socket
