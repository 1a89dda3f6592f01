#pragma once

#include <QLocalSocket>
#include <QString>
#include <QStringList>

// Where the window and quorva-serve meet: the folders the service's socket may be in, the check
// that a folder is this user's own, and finding this user's running service. The window,
// quorva-serve --status and the service's own "already running" check all look the same way, so
// whichever of them starts first, they find each other.
namespace quorva::serve_socket {

inline constexpr char kSocketName[] = "serve.sock";

// The folders a service of this user may have its socket in, in the order every client looks:
//   /run/quorva-serve/<user>  made by systemd for the unit quorva-serve@<user>
//   $XDG_RUNTIME_DIR/quorva   a service started by hand in the user's session
//   /run/user/<uid>/quorva    the same where the session's variable is not set
//   /tmp/quorva-<uid>         a service started by hand where the user has no runtime folder
QStringList CandidateFolders();

// The folder a service started now listens in: $RUNTIME_DIRECTORY when systemd made one for it,
// else the first by-hand folder of CandidateFolders() whose parent is there.
QString ServiceFolder();

// What makes folder unfit to hold this user's socket, as a sentence that names it and says what
// to do; empty when it is a folder (not a link) of this user's own with mode 0700, or is not there.
// Another user could plant a folder in /tmp to catch the socket, or to keep the service out.
QString FolderProblem(const QString& folder);

// Makes folder (mode 0700) when it is missing, and checks it: empty when the service may listen
// there, else the problem.
QString PrepareServiceFolder(const QString& folder);

// Connects socket to this user's running service: on the socket of the first of folders, in their
// order, that is fit and on which a process of this user accepts. Returns that socket's path;
// empty, with socket unconnected, when there is none. Every folder and socket passed over because
// it is another user's adds a sentence to refused.
QString ConnectToService(QLocalSocket& socket, const QStringList& folders, QStringList& refused,
                         int timeoutMs);

}  // namespace quorva::serve_socket
