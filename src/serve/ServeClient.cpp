#include "serve/ServeClient.h"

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
