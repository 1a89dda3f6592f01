#include "serve/ServeClient.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include "common/Logging.h"
#include "serial/PortNames.h"

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace quorva {

namespace {

// The service that answers must be this user's own: a socket put there by another user is not
// asked.
bool ServerIsOwnUser(QLocalSocket& socket) {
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

}  // namespace

ServeClient::ServeClient(QString socketPath) : socketPath_(std::move(socketPath)) {}

std::optional<QString> ServeClient::Ask(const QString& request) {
  if (socket_.state() != QLocalSocket::ConnectedState) {
    // No socket, no service: the window goes on as it always has.
    if (!QFileInfo::exists(socketPath_)) return std::nullopt;
    socket_.abort();
    socket_.connectToServer(socketPath_);
    if (!socket_.waitForConnected(kAnswerMs)) return std::nullopt;
    if (!ServerIsOwnUser(socket_)) {
      qCWarning(lcSerial).noquote() << "the socket" << socketPath_
                                    << "is not quorva-serve's of this user; not asked";
      socket_.abort();
      return std::nullopt;
    }
  }
  socket_.write(request.toUtf8() + '\n');
  QByteArray answer;
  QElapsedTimer waited;
  waited.start();
  while (!answer.endsWith("\n.\n")) {
    const qint64 left = kAnswerMs - waited.elapsed();
    if (left <= 0 || !socket_.waitForReadyRead(static_cast<int>(left))) {
      qCWarning(lcSerial) << "quorva-serve did not answer; the port is opened without it";
      socket_.abort();
      return std::nullopt;
    }
    answer += socket_.readAll();
  }
  answer.chop(3);
  return QString::fromUtf8(answer);
}

std::optional<QString> ServeClient::Borrow(int portIndex) {
  const QString target = PortTargetForPort(portIndex).text;
  const std::optional<QString> answer = Ask(QStringLiteral("lend ") + target);
  if (!answer) return std::nullopt;
  if (*answer == u"lent") {
    lent_ = target;
    return std::nullopt;
  }
  if (answer->startsWith(QStringLiteral("busy "))) {
    return QStringLiteral("in use by quorva-serve: ") + answer->mid(5);
  }
  // "not served": the service has no line there.
  return std::nullopt;
}

void ServeClient::GiveBack() {
  if (lent_.isEmpty()) return;
  const QString target = lent_;
  lent_.clear();
  Ask(QStringLiteral("return ") + target);
}

}  // namespace quorva
