#include "common/FileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace quorva {

namespace {

// ---- The few calls Qt does not offer: flushing a file to the disk and replacing one file by
// ---- another in one step.

#ifdef Q_OS_WIN

std::optional<QString> SyncToDisk(QFile& file) {
  if (_commit(file.handle()) == 0) return std::nullopt;
  return QStringLiteral("the data could not be written to the disk");
}

std::optional<QString> ReplaceFile(const QString& from, const QString& to) {
  const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
  const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return std::nullopt;
  }
  return qt_error_string(static_cast<int>(GetLastError()));
}

void SyncFolder(const QString&) {}

#else

std::optional<QString> SyncToDisk(QFile& file) {
  if (::fsync(file.handle()) == 0) return std::nullopt;
  return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<QString> ReplaceFile(const QString& from, const QString& to) {
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
    return std::nullopt;
  }
  return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder's entry for the new file is on the disk too, so a power cut right after the save
// finds either the old file or the new one.
void SyncFolder(const QString& folder) {
  const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
}

#endif

// ---- Writing.

// Writes all of bytes, going on after a short write until the system says why it cannot.
std::optional<QString> WriteAll(QFile& file, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qint64 left = bytes.size();
  while (left > 0) {
    const qint64 written = file.write(data, left);
    if (written <= 0) {
      const QString reason = file.errorString();
      return reason.isEmpty() ? QStringLiteral("the disk took no more data") : reason;
    }
    data += written;
    left -= written;
  }
  return std::nullopt;
}

// Writes the content and makes sure it is on the disk; the file is closed either way.
std::optional<QString> WriteAndClose(QFile& file, const QByteArray& bytes) {
  auto failure = WriteAll(file, bytes);
  if (!failure && !file.flush()) failure = file.errorString();
  if (!failure) failure = SyncToDisk(file);
  file.close();
  if (!failure && file.error() != QFileDevice::NoError) failure = file.errorString();
  return failure;
}

// A name beside the target that no other writer uses.
QString TemporaryNameFor(const QString& target, int attempt) {
  static std::atomic<unsigned> counter{0};
  const QFileInfo info(target);
  return info.dir().filePath(QStringLiteral(".%1.%2-%3-%4.part")
                                 .arg(info.fileName())
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(counter.fetch_add(1))
                                 .arg(attempt));
}

// The file a path stands for: a symbolic link is written through, not replaced by a file.
QString ResolveTarget(const QString& path) {
  const QFileInfo info(path);
  if (!info.isSymLink()) return path;
  const QString target = info.symLinkTarget();
  return target.isEmpty() ? path : target;
}

QFileDevice::Permissions PermissionsFor(const QString& target) {
  const QFileInfo info(target);
  if (info.exists()) return info.permissions();
  return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
         QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
}

// Rewrites an existing file in place. The old content is kept in memory: when the new one does
// not go in whole, the old one is written back, so the file ends as it was wherever possible.
std::optional<QString> OverwriteInPlace(const QString& target, const QByteArray& bytes) {
  QFile file(target);
  if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) return file.errorString();
  const QByteArray old = file.readAll();
  if (file.error() != QFileDevice::NoError) return file.errorString();

  const auto writeContent = [&file](const QByteArray& content) -> std::optional<QString> {
    if (!file.seek(0)) return file.errorString();
    if (auto failure = WriteAll(file, content)) return failure;
    if (!file.resize(content.size())) return file.errorString();
    return SyncToDisk(file);
  };
  std::optional<QString> failure = writeContent(bytes);
  if (failure && writeContent(old)) {
    *failure += QStringLiteral(" (and the old content could not be written back)");
  }
  file.close();
  if (!failure && file.error() != QFileDevice::NoError) failure = file.errorString();
  return failure;
}

}  // namespace

std::optional<QString> MakeFolder(const QString& path) {
  if (QDir().mkpath(path)) return std::nullopt;
  // The nearest part of the path that exists says why.
  QFileInfo existing(QDir::cleanPath(QDir(path).absolutePath()));
  while (!existing.exists() && !existing.isRoot()) {
    existing = QFileInfo(existing.absolutePath());
  }
  const QString name = QDir::toNativeSeparators(existing.absoluteFilePath());
  if (!existing.isDir()) {
    return QStringLiteral("\"%1\" is a file, where a folder should be").arg(name);
  }
  if (!existing.isWritable()) {
    return QStringLiteral("the folder \"%1\" takes no new folders (no write permission)").arg(name);
  }
  return QStringLiteral("the folder \"%1\" could not be created")
      .arg(QDir::toNativeSeparators(path));
}

std::optional<QString> AppendToFile(const QString& path, const QByteArray& bytes,
                                    const QByteArray& firstBytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    return file.errorString();
  }
  const qint64 before = file.size();
  // One write for the whole record: another program appending at the same moment cannot land in
  // the middle of it.
  const QByteArray record = before == 0 ? firstBytes + bytes : bytes;
  std::optional<QString> failure = WriteAll(file, record);
  if (!failure) failure = SyncToDisk(file);
  if (failure) {
    // Half a record would make the next one unreadable: the file goes back to what it was.
    file.resize(before);
    file.close();
    return failure;
  }
  file.close();
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return std::nullopt;
}

std::optional<QString> WriteWholeFile(const QString& path, const QByteArray& bytes,
                                      InPlaceWrite inPlace) {
  const QString target = ResolveTarget(path);
  const QFileInfo targetInfo(target);
  if (targetInfo.isDir()) return QStringLiteral("a folder of that name exists");

  QFile temporary;
  bool created = false;
  for (int attempt = 0; attempt < 100 && !created; ++attempt) {
    temporary.setFileName(TemporaryNameFor(target, attempt));
    created = temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                             PermissionsFor(target));
    if (!created && QFileInfo::exists(temporary.fileName())) continue;
    break;
  }
  if (!created) {
    if (inPlace == InPlaceWrite::kWhenFolderRefuses && targetInfo.isFile() &&
        targetInfo.isWritable()) {
      return OverwriteInPlace(target, bytes);
    }
    return temporary.errorString();
  }

  std::optional<QString> failure = WriteAndClose(temporary, bytes);
  if (!failure) failure = ReplaceFile(temporary.fileName(), target);
  if (failure) {
    QFile::remove(temporary.fileName());
    return failure;
  }
  SyncFolder(targetInfo.absolutePath());
  return std::nullopt;
}

}  // namespace quorva
