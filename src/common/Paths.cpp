/*
 * Splits paths into folder and file name, and picks the folder for the program's own files.
 * ResolveProgramFolder gathers the two candidates and ChooseProgramFolder decides between them,
 * with FolderIsWritable finding out by trial instead of reading permissions.
 */
#include "common/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

namespace quorva {

namespace {

bool IsSeparator(QChar c, bool forFileName) {
#ifdef Q_OS_WIN
  return c == u'\\' || c == u'/' || (forFileName && c == u':');
#else
  Q_UNUSED(forFileName);
  return c == u'/';
#endif
}

qsizetype LastSeparator(const QString& path, bool forFileName) {
  for (qsizetype i = path.size() - 1; i >= 0; --i) {
    if (IsSeparator(path[i], forFileName)) return i;
  }
  return -1;
}

// The folders a package manager installs programs into. Files written there (by a program run as
// root) belong to no package and outlive its removal, so the program never keeps its files there.
bool IsSystemProgramFolder(const QString& folder) {
#ifdef Q_OS_WIN
  Q_UNUSED(folder);
  return false;
#else
  const QString clean = QDir::cleanPath(folder);
  static const QStringList kSystem = {QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin"),
                                      QStringLiteral("/bin"), QStringLiteral("/sbin"),
                                      QStringLiteral("/usr/games")};
  return kSystem.contains(clean);
#endif
}

}  // namespace

QString FileNameOf(const QString& path) {
  // Without a separator LastSeparator gives -1, so the part from 0 on is the whole path.
  return path.mid(LastSeparator(path, true) + 1);
}

QString FolderOf(const QString& path) {
  const qsizetype at = LastSeparator(path, false);
  // In "C:\a.txt" the separator is at index 2, which gives "C:"; in "/a.txt" it is at 0, which
  // gives an empty folder.
  return at >= 2 ? path.left(at) : QString();
}

bool FolderIsWritable(const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
  // The X's are replaced to make an unused name, so the probe cannot overwrite a file; the object
  // deletes it when it goes out of scope.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("probe_XXXXXX")));
  return probe.open();
}

QString ResolveProgramFolder() {
  // applicationDirPath needs the application object; before there is one, the current folder takes
  // its place.
  const QString own = QCoreApplication::instance() != nullptr
                          ? QCoreApplication::applicationDirPath()
                          : QDir::currentPath();
  return ChooseProgramFolder(own,
                             QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

QString ChooseProgramFolder(const QString& executableFolder, const QString& perUserFolder) {
  if (!IsSystemProgramFolder(executableFolder) && FolderIsWritable(executableFolder)) {
    return executableFolder;
  }
  if (!perUserFolder.isEmpty() && QDir().mkpath(perUserFolder)) return perUserFolder;
  // With neither folder usable the executable's is still returned, so the result is no promise
  // that writing there works.
  return executableFolder;
}

}  // namespace quorva
