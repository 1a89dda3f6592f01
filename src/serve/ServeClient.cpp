#include "serve/ServeClient.h"

#include <QFileInfo>
#include <utility>

#include "common/Logging.h"
#include "serial/PortNames.h"
#include "serve/ServeSocket.h"

namespace quorva {

ServeClient::ServeClient(QString socketPath) : socketPath_(std::move(socketPath)) {}

std::optional<QString> ServeClient::Ask(const QString& request) {
  if (socket_.state() != QLocalSocket::ConnectedState) {
    // No socket, no service: the window goes on as it always has.
    if (!QFileInfo::exists(socketPath_)) return std::nullopt;
    socket_.abort();
    socket_.connectToServer(socketPath_);
    if (!socket_.waitForConnected(kAnswerMs)) return std::nullopt;
    // The service that answers must be this user's own: a socket put there by another user is
    // not asked.
    if (!serve_socket::PeerIsOwnUser(socket_)) {
      qCWarning(lcSerial).noquote() << "the socket" << socketPath_
                                    << "is not quorva-serve's of this user; not asked";
      socket_.abort();
      return std::nullopt;
    }
  }
  std::optional<QString> answer = serve_socket::Exchange(socket_, request, kAnswerMs);
  if (!answer) {
    qCWarning(lcSerial) << "quorva-serve did not answer; the port is opened without it";
    socket_.abort();
  }
  return answer;
}

std::optional<QString> ServeClient::ServedBy(int portIndex) {
  const std::optional<QString> answer =
      Ask(QStringLiteral("serves ") + PortTargetForPort(portIndex).text);
  const QString served = QStringLiteral("served ");
  if (!answer || !answer->startsWith(served)) return std::nullopt;
  return answer->mid(served.size());
}

std::optional<QString> ServeClient::Borrow(int portIndex) {
  const QString target = PortTargetForPort(portIndex).text;
  const std::optional<QString> answer = Ask(QStringLiteral("lend ") + target);
  if (!answer) return std::nullopt;
  if (*answer == u"lent") {
    if (!lent_.contains(target)) lent_ << target;
    return std::nullopt;
  }
  if (answer->startsWith(QStringLiteral("busy "))) {
    return QStringLiteral("in use by quorva-serve: ") + answer->mid(5);
  }
  // "not served": the service has no line there.
  return std::nullopt;
}

void ServeClient::GiveBack() {
  const QStringList lent = std::exchange(lent_, {});
  for (const QString& target : lent) Ask(QStringLiteral("return ") + target);
}

}  // namespace quorva
