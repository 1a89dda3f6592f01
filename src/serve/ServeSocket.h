#pragma once

#include <QLocalSocket>
#include <QString>
#include <optional>

// The service's local socket as both ends speak it: a request is one line; an answer is any
// number of lines, ended by a line holding a single ".".
namespace quorva::serve_socket {

inline constexpr char kAnswerEnd[] = "\n.\n";

// The user the process at the other end of the connected socket runs as; nothing where the
// system cannot tell.
std::optional<qint64> PeerUser(QLocalSocket& socket);

// Whether the process at the other end of the connected socket runs as this user. On Windows,
// where a named pipe has no such check, it is taken to.
bool PeerIsOwnUser(QLocalSocket& socket);

// Sends request on the connected socket and waits at most timeoutMs in all for the whole answer;
// nothing when it does not come.
std::optional<QString> Exchange(QLocalSocket& socket, const QString& request, int timeoutMs);

}  // namespace quorva::serve_socket
