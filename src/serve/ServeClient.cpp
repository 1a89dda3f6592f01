#include "serve/ServeClient.h"

#include <utility>

#include "common/Logging.h"
#include "serial/PortNames.h"
#include "serve/ServeRendezvous.h"
#include "serve/ServeSocket.h"

namespace quorva {

ServeClient::ServeClient(QStringList folders) : folders_(std::move(folders)) {}

bool ServeClient::Connect() {
  QStringList refused;
  // The service that answers must be this user's own: a socket or a folder put there by another
  // user is not asked.
  const QString found = serve_socket::ConnectToService(socket_, folders_, refused, kAnswerMs);
  for (const QString& problem : refused) {
    if (refusedSaid_.contains(problem)) continue;
    refusedSaid_ << problem;
    qCWarning(lcSerial).noquote() << problem;
  }
  // No service: the window goes on as it always has.
  return !found.isEmpty();
}

std::optional<QString> ServeClient::Ask(const QString& request) {
  // A service that ended has closed the connection: the next one is looked for afresh.
  if (socket_.state() != QLocalSocket::ConnectedState && !Connect()) return std::nullopt;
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
