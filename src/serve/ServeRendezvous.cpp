/*
 * Settles where the service's socket lives and how a client of the same user gets to it. The
 * service picks one folder with ServiceFolder() and makes or checks it with
 * PrepareServiceFolder(); a client walks a list such as CandidateFolders() through
 * ConnectToService(). Both sides judge a folder with FolderProblem(), and the client also asks
 * which user the accepting process runs as. Nothing is kept between calls, so the environment, the
 * folders and their modes are read anew each time.
 */
#include "serve/ServeRendezvous.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "serve/ServeSocket.h"

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quorva::serve_socket {

namespace {

// Cleaning first lets two spellings of one folder compare equal: XDG_RUNTIME_DIR as
// "/run/user/1000/" gives "/run/user/1000//quorva", which becomes "/run/user/1000/quorva", the
// same as the entry built from the uid, so it is tried once.
void AddOnce(QStringList& folders, const QString& folder) {
  const QString clean = QDir::cleanPath(folder);
  if (!folders.contains(clean)) folders << clean;
}

#ifndef Q_OS_WIN

// A user's name, or the number where the system has no name for it.
QString UserName(qint64 uid) {
  // getpwuid hands back storage that its next call may overwrite, so the name is copied into a
  // QString at once; a message that names two users relies on that.
  const passwd* entry = getpwuid(static_cast<uid_t>(uid));
  return entry != nullptr ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString UserRuntimeFolder() {
  return QStringLiteral("/run/user/%1").arg(getuid());
}

// $XDG_RUNTIME_DIR when it names an absolute path; a relative one is to be ignored.
QString SessionRuntimeFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return QDir::isAbsolutePath(runtime) ? runtime : QString();
}

QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

#endif

}  // namespace

QStringList CandidateFolders() {
  QStringList folders;
#ifdef Q_OS_WIN
  folders << QDir(QDir::tempPath()).filePath(QStringLiteral("quorva"));
#else
  // The unit's instance is the user's name, as its User=%i is.
  if (const passwd* entry = getpwuid(getuid())) {
    AddOnce(folders, QStringLiteral("/run/quorva-serve/") + QString::fromLocal8Bit(entry->pw_name));
  }
  if (const QString session = SessionRuntimeFolder(); !session.isEmpty()) {
    AddOnce(folders, session + QStringLiteral("/quorva"));
  }
  AddOnce(folders, UserRuntimeFolder() + QStringLiteral("/quorva"));
  AddOnce(folders, QStringLiteral("/tmp/quorva-%1").arg(getuid()));
#endif
  return folders;
}

QString ServiceFolder() {
#ifdef Q_OS_WIN
  return CandidateFolders().front();
#else
  // systemd names the folder it made for the unit (a list, where the unit asks for several).
  const QString made = qEnvironmentVariable("RUNTIME_DIRECTORY").section(u':', 0, 0);
  // "/run/a:/run/b" gives "/run/a". With the variable unset, made is empty, which is no absolute
  // path, so the by-hand folders follow.
  if (QDir::isAbsolutePath(made)) return QDir::cleanPath(made);
  if (const QString session = SessionRuntimeFolder(); !session.isEmpty()) {
    return QDir::cleanPath(session + QStringLiteral("/quorva"));
  }
  const QString user = UserRuntimeFolder();
  if (QFileInfo(user).isDir()) return user + QStringLiteral("/quorva");
  return QStringLiteral("/tmp/quorva-%1").arg(getuid());
#endif
}

QString FolderProblem(const QString& folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(folder);
  return {};
#else
  struct stat info {};
  // lstat looks at a link itself, where stat would report the folder it leads to. A failing call
  // counts as a folder that is not there, and so as no problem.
  if (lstat(QFile::encodeName(folder).constData(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) {
    return QStringLiteral(
               "%1 is a symbolic link, not a folder: quorva-serve's socket is neither put nor "
               "looked for through it. Remove the link (rm %1; as root if another user made it).")
        .arg(folder);
  }
  if (!S_ISDIR(info.st_mode)) {
    return QStringLiteral(
               "%1 is not a folder: quorva-serve's socket cannot go there. Remove it (rm %1; as "
               "root if another user made it).")
        .arg(folder);
  }
  if (info.st_uid != getuid()) {
    return QStringLiteral(
               "The socket folder %1 belongs to user %2, not to you (%3): another user may have "
               "made it to catch quorva-serve's socket, so it is not used. Have it removed (as "
               "root: rm -r %1).")
        .arg(folder, UserName(info.st_uid), UserName(getuid()));
  }
  // The mode must be exactly 0700, with the setuid, setgid and sticky bits compared too. Mode 0750
  // is refused and shown as "0750", since the octal text "750" is padded to four digits.
  if ((info.st_mode & 07777) != 0700) {
    return QStringLiteral(
               "The socket folder %1 is open to other users (mode %2), so it is not used: only "
               "you may use it. Close it (chmod 700 %1), or remove it (rm -r %1).")
        .arg(folder, QString::number(info.st_mode & 07777, 8).rightJustified(4, u'0'));
  }
  return {};
#endif
}

QString PrepareServiceFolder(const QString& folder) {
#ifdef Q_OS_WIN
  if (!QDir().mkpath(folder)) return QStringLiteral("The folder %1 cannot be made.").arg(folder);
  return {};
#else
  const QByteArray path = QFile::encodeName(folder);
  struct stat info {};
  if (lstat(path.constData(), &info) != 0) {
    const QString parent = QFileInfo(folder).absolutePath();
    if (!QDir().mkpath(parent)) {
      return QStringLiteral("The folder %1 cannot be made.").arg(parent);
    }
    // mkdir follows no link at that name and fails if anything is there. EEXIST means somebody was
    // quicker, which is left to the check below.
    if (mkdir(path.constData(), 0700) == 0) {
      // The umask may have taken more than the others' bits.
      chmod(path.constData(), 0700);
    } else if (errno != EEXIST) {
      return QStringLiteral("The socket folder %1 cannot be made: %2.")
          .arg(folder, SystemText(errno));
    }
  }
  // Made by someone else (another user in /tmp, or the moment before): it must pass like any.
  return FolderProblem(folder);
#endif
}

QString ConnectToService(QLocalSocket& socket, const QStringList& folders, QStringList& refused,
                         int timeoutMs) {
  for (const QString& folder : folders) {
    if (const QString problem = FolderProblem(folder); !problem.isEmpty()) {
      refused << problem;
      continue;
    }
    const QString path = QDir(folder).filePath(QString::fromLatin1(kSocketName));
#ifndef Q_OS_WIN
    struct stat info {};
    // No socket in a fit folder is the ordinary case of no service there, so it adds nothing to
    // refused.
    if (lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
      continue;
    }
#endif
    socket.abort();
    socket.connectToServer(path);
    // The timeout starts anew for each folder, so the whole search can take several times
    // timeoutMs.
    if (!socket.waitForConnected(timeoutMs)) {
      // A socket left by a service that ended.
      socket.abort();
      continue;
    }
    // A fit folder does not tell who accepts on the socket, so the peer's user is checked once
    // connected, before a request is sent.
    if (!PeerIsOwnUser(socket)) {
#ifndef Q_OS_WIN
      const std::optional<qint64> peer = PeerUser(socket);
      const QString whose = peer ? QStringLiteral("a process of user %1").arg(UserName(*peer))
                                 : QStringLiteral("a process the system cannot name the user of");
#else
      const QString whose = QStringLiteral("another user's process");
#endif
      refused << QStringLiteral(
                     "The socket %1 is held by %2, not by your own quorva-serve: it is not asked. "
                     "Find that process (ss -xlp | grep %1) and end it.")
                     .arg(path, whose);
      socket.abort();
      continue;
    }
    return path;
  }
  return {};
}

}  // namespace quorva::serve_socket
