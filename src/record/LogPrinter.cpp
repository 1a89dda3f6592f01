#include "record/LogPrinter.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

#include "record/TransferLog.h"

namespace quorva {

namespace {

QString Duration(const TransferEntry& entry) {
  const qint64 seconds = std::max<qint64>(entry.start.secsTo(entry.end), 0);
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QStringList Columns(const TransferEntry& entry) {
  QString result = ResultText(entry.result);
  if (!entry.reason.isEmpty()) result += QStringLiteral(": ") + entry.reason;
  // A field that holds a line end would break the one-line-per-transfer rule.
  result.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
  QString file = entry.file;
  file.replace(QRegularExpression(QStringLiteral("[\\r\\n]+")), QStringLiteral(" "));
  return {entry.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
          Duration(entry),
          QStringLiteral("%1 %2").arg(entry.machineNumber).arg(entry.machineName),
          DirectionText(entry.direction),
          QString::number(entry.bytes),
          QString::number(entry.lines),
          entry.port,
          result,
          file};
}

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = (text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

}  // namespace

std::optional<int> LogPrinter::CountOf(const QString& argument) {
  bool ok = false;
  const int count = argument.toInt(&ok);
  return ok && count >= 1 ? std::optional<int>(count) : std::nullopt;
}

QStringList LogPrinter::Lines(const std::vector<TransferEntry>& entries, int count) {
  if (entries.empty()) return {};
  const auto first = entries.end() - std::min<qsizetype>(count, std::ssize(entries));
  std::vector<QStringList> rows{
      {QStringLiteral("start"), QStringLiteral("time"), QStringLiteral("machine"),
       QStringLiteral("direction"), QStringLiteral("bytes"), QStringLiteral("lines"),
       QStringLiteral("port"), QStringLiteral("result"), QStringLiteral("file")}};
  for (auto it = first; it != entries.end(); ++it) rows.push_back(Columns(*it));
  // Every column but the last as wide as its widest field; numbers to the right.
  std::vector<qsizetype> widths(rows.front().size(), 0);
  for (const QStringList& row : rows) {
    for (qsizetype c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  QStringList lines;
  for (const QStringList& row : rows) {
    QStringList padded;
    for (qsizetype c = 0; c < row.size(); ++c) {
      const bool number = c == 4 || c == 5;
      const bool last = c + 1 == row.size();
      padded << (last     ? row[c]
                 : number ? row[c].rightJustified(widths[c])
                          : row[c].leftJustified(widths[c]));
    }
    lines << padded.join(QStringLiteral("  "));
  }
  return lines;
}

int PrintTransferLog(const QString& dataFolder, const QStringList& arguments) {
  int count = LogPrinter::kDefaultCount;
  if (!arguments.isEmpty()) {
    const std::optional<int> given = LogPrinter::CountOf(arguments.front());
    if (!given) {
      Print(stderr, QStringLiteral("quorva: --log takes the number of transfers to show (1 or "
                                   "more), not \"%1\"")
                        .arg(arguments.front()));
      return 2;
    }
    count = *given;
  }
  const TransferLog log(dataFolder);
  QString problem;
  const std::optional<ParsedLog> parsed = log.Read(problem);
  if (!parsed) {
    Print(stderr, QStringLiteral("quorva: the transfer log \"%1\" cannot be read: %2")
                      .arg(QDir::toNativeSeparators(log.Path()), problem));
    return 1;
  }
  if (parsed->entries.empty()) {
    Print(stderr, QStringLiteral("quorva: no transfers recorded yet in \"%1\"")
                      .arg(QDir::toNativeSeparators(log.Path())));
    return 0;
  }
  for (const QString& line : LogPrinter::Lines(parsed->entries, count)) Print(stdout, line);
  if (parsed->unreadable > 0) {
    Print(stderr, QStringLiteral("quorva: %1 record(s) of \"%2\" could not be read")
                      .arg(parsed->unreadable)
                      .arg(QDir::toNativeSeparators(log.Path())));
  }
  return 0;
}

}  // namespace quorva
