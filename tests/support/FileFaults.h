#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QString>
#include <functional>
#include <sys/resource.h>

namespace quorva::testing_support {

// While alive, no file of this process may grow beyond limit bytes: a write past it fails as a
// full disk would (EFBIG instead of ENOSPC), with SIGXFSZ ignored. Needs no root and no real
// full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*savedHandler_)(int) = nullptr;
};

// Runs action as a user without privileges, so that a folder's permissions hold as they do for
// an operator: in a child process as "nobody" when the tests run as root, directly otherwise.
// True when action returned true. Files and folders the action uses must be open to others.
bool RunUnprivileged(const std::function<bool()>& action);

// Makes a folder refuse new files for everyone but root (read and enter only).
void MakeFolderReadOnly(const QString& path);
// Opens a folder or file to everyone, so RunUnprivileged's action can use it.
void OpenToEveryone(const QString& path);

}  // namespace quorva::testing_support

#endif
