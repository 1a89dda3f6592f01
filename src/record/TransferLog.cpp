/*
 * Appends transfers to the log file and opens it for reading. Append reports a failure as its
 * return value; the reads return nothing and fill problem instead. The file is opened anew for
 * each read, and TransferLogReader does the parsing.
 */
#include "record/TransferLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/FileWriter.h"

namespace quorva {

TransferLog::TransferLog(QString folder) : folder_(std::move(folder)) {}

QString TransferLog::Path() const {
  return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

std::optional<QString> TransferLog::Append(const TransferEntry& entry) const {
  // An empty folder would make Path() relative to the current directory.
  if (folder_.isEmpty()) return QStringLiteral("there is no per-user data folder");
  if (auto problem = MakeFolder(folder_)) return problem;
  return AppendToFile(Path(), CsvRecord(entry), CsvFileStart());
}

std::optional<LogPage> TransferLog::ReadNewest(int count, QString& problem, qint64 end) const {
  const QFileInfo info(Path());
  // A log not yet written is an empty page and leaves problem untouched, so callers can tell it
  // from a failure.
  if (!info.exists()) return LogPage{};
  // A pipe or a device would block the read or never end.
  if (!info.isFile()) {
    problem = info.isDir() ? QStringLiteral("it is a folder, not a file")
                           : QStringLiteral("it is not a regular file");
    return std::nullopt;
  }
  QFile file(Path());
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
    return std::nullopt;
  }
  return TransferLogReader::ReadNewest(file, count, end, problem);
}

std::optional<LogPage> TransferLog::Read(QString& problem) const {
  return ReadNewest(TransferLogReader::kAll, problem);
}

}  // namespace quorva
