#include "record/TransferLog.h"

#include <QDir>
#include <QFile>

#include "common/FileWriter.h"

namespace quorva {

TransferLog::TransferLog(QString folder) : folder_(std::move(folder)) {}

QString TransferLog::Path() const {
  return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

std::optional<QString> TransferLog::Append(const TransferEntry& entry) const {
  if (folder_.isEmpty()) return QStringLiteral("there is no per-user data folder");
  if (auto problem = MakeFolder(folder_)) return problem;
  return AppendToFile(Path(), CsvRecord(entry), CsvFileStart());
}

std::optional<ParsedLog> TransferLog::Read(QString& problem) const {
  QFile file(Path());
  if (!file.exists()) return ParsedLog{};
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
    return std::nullopt;
  }
  const QByteArray content = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    problem = file.errorString();
    return std::nullopt;
  }
  return ParseCsv(content);
}

}  // namespace quorva
