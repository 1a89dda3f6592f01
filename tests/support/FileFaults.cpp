/*
 * Provokes file errors in two ways: a lowered size limit that lasts for a scope, and permission
 * bits made to count by leaving root in a child process.
 */
#include "support/FileFaults.h"

#ifndef Q_OS_WIN

#include <QFile>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorva::testing_support {

FileSizeLimit::FileSizeLimit(rlim_t limit) {
  getrlimit(RLIMIT_FSIZE, &saved_);
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit lowered = saved_;
  // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
  // privileges.
  lowered.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &lowered);
}

FileSizeLimit::~FileSizeLimit() {
  // The limit goes back before the handler, so SIGXFSZ is still ignored while the low limit holds.
  setrlimit(RLIMIT_FSIZE, &saved_);
  std::signal(SIGXFSZ, savedHandler_);
}

bool RunUnprivileged(const std::function<bool()>& action) {
  if (geteuid() != 0) return action();
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // The group must change first: after setuid has given up root, setgid would be refused.
    const bool dropped = setgid(kNobody) == 0 && setuid(kNobody) == 0;
    _exit(dropped && action() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void MakeFolderReadOnly(const QString& path) {
  chmod(QFile::encodeName(path).constData(), 0555);
}

void OpenToEveryone(const QString& path) {
  struct stat info {};
  const QByteArray name = QFile::encodeName(path);
  if (stat(name.constData(), &info) != 0) return;
  chmod(name.constData(), S_ISDIR(info.st_mode) ? 0777 : 0666);
}

}  // namespace quorva::testing_support

#endif
