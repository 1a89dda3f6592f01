/*
 * Checks the folder that programs are saved into and reads the file to be punched. Both functions
 * return an empty optional on success and otherwise a complete sentence with the reason, so a
 * caller needs no error code. ReadPunchFile examines the path by name, opens it, examines the
 * opened handle again and only then reads.
 */
#include "vcnc/ControlFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace quorva::vcnc {

namespace {

// Reads errno, so it must run before another system call can change it.
QString SystemError() {
  return QString::fromLocal8Bit(std::strerror(errno));
}

QString KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
  if (S_ISSOCK(mode)) return QStringLiteral("a socket");
  return QStringLiteral("not a regular file");
}

QString NotRegular(const QString& path, mode_t mode) {
  return QStringLiteral("cannot punch %1: it is %2, not a regular file").arg(path, KindOf(mode));
}

}  // namespace

std::optional<QString> PrepareOutFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (info.exists() && !info.isDir()) {
    return QStringLiteral("--out %1 is not a folder").arg(folder);
  }
  if (!info.exists()) {
    // Missing parent folders are made too, and the error_code argument brings a failure back as a
    // value instead of an exception.
    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
    if (error) {
      return QStringLiteral("--out %1 could not be made: %2")
          .arg(folder, QString::fromLocal8Bit(error.message()));
    }
  }
  // Opening creates a uniquely named file, which is removed again when probe goes out of scope.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quorva-vcnc-XXXXXX")));
  if (!probe.open()) {
    return QStringLiteral("nothing can be saved in --out %1: %2").arg(folder, probe.errorString());
  }
  return std::nullopt;
}

std::optional<QString> ReadPunchFile(const QString& path, QByteArray* text) {
  const QByteArray name = QFile::encodeName(path);
  // Looked at before it is opened: even a non-blocking open of a FIFO would let a writer waiting
  // on it go on.
  struct stat status {};
  if (::stat(name.constData(), &status) != 0) {
    return QStringLiteral("cannot punch %1: %2").arg(path, SystemError());
  }
  if (!S_ISREG(status.st_mode)) return NotRegular(path, status.st_mode);
  // It may have been replaced since: the open does not wait, and what opened is looked at again.
  const int handle = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (handle < 0) return QStringLiteral("cannot punch %1: %2").arg(path, SystemError());
  // The reason is built before the lambda runs, so errno has been read by the time close could
  // alter it.
  const auto refuse = [handle](const QString& reason) {
    ::close(handle);
    return reason;
  };
  if (::fstat(handle, &status) != 0) {
    return refuse(QStringLiteral("cannot punch %1: %2").arg(path, SystemError()));
  }
  if (!S_ISREG(status.st_mode)) return refuse(NotRegular(path, status.st_mode));
  QFile file;
  // After a successful open, file owns the handle and closes it on each return below.
  if (!file.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    return refuse(QStringLiteral("cannot punch %1: %2").arg(path, file.errorString()));
  }
  // A caller that only looks gets here through the same checks as one that reads.
  if (text == nullptr) return std::nullopt;
  *text = file.readAll();
  // readAll has no error result of its own, so a failure part way shows only here, when *text has
  // already been overwritten.
  if (file.error() != QFileDevice::NoError) {
    return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
  }
  return std::nullopt;
}

}  // namespace quorva::vcnc
