/*
 * Turns transfer entries into an aligned text table and runs the command that prints it. The
 * command checks its argument, reads the newest entries from the log and collects normal output,
 * messages and exit code in one result without printing. Only the outermost function writes to the
 * streams, so the table stays apart from the messages.
 */
#include "record/LogPrinter.h"

#include <QDir>
#include <algorithm>
#include <cstdio>

#include "record/TransferLog.h"
#include "record/VisibleText.h"

namespace quorva {

namespace {

// Minutes are not split into hours: 125 seconds give 2:05 and 3725 give 62:05. An end before the
// start, as after a clock change, counts as 0:00.
QString Duration(const TransferEntry& entry) {
  const qint64 seconds = std::max<qint64>(entry.start.secsTo(entry.end), 0);
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The order here must match the header row in Lines, which also picks out the number columns by
// index.
QStringList Columns(const TransferEntry& entry) {
  QString result = ResultText(entry.result);
  if (!entry.reason.isEmpty()) result += QStringLiteral(": ") + entry.reason;
  // A field that holds a line end would break the one-line-per-transfer rule.
  return {entry.start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
          Duration(entry),
          OneLineText(QStringLiteral("%1 %2").arg(entry.machineNumber).arg(entry.machineName)),
          DirectionText(entry.direction),
          QString::number(entry.bytes),
          QString::number(entry.lines),
          OneLineText(entry.port),
          OneLineText(result),
          OneLineText(entry.file)};
}

void Print(std::FILE* stream, const QString& text) {
  if (text.isEmpty()) return;
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

QString Line(const QString& text) {
  return text + u'\n';
}

}  // namespace

// Text that is not a number, a value too large for an int, 0 and negative numbers all give
// nothing.
std::optional<int> LogPrinter::CountOf(const QString& argument) {
  bool ok = false;
  const int count = argument.toInt(&ok);
  return ok && count >= 1 ? std::optional<int>(count) : std::nullopt;
}

QStringList LogPrinter::Lines(const std::vector<TransferEntry>& entries, int count) {
  if (entries.empty()) return {};
  // The smaller of the two numbers keeps the start inside the list: with 30 entries and a count of
  // 20 it is index 10, with 5 entries it is index 0. The count must not be negative.
  const auto first = entries.end() - std::min<qsizetype>(count, std::ssize(entries));
  std::vector<QStringList> rows{
      {QStringLiteral("start"), QStringLiteral("time"), QStringLiteral("machine"),
       QStringLiteral("direction"), QStringLiteral("bytes"), QStringLiteral("lines"),
       QStringLiteral("port"), QStringLiteral("result"), QStringLiteral("file")}};
  for (auto it = first; it != entries.end(); ++it) rows.push_back(Columns(*it));
  // Every column but the last as wide as its widest field, up to its limit; numbers to the right.
  const qsizetype lastColumn = rows.front().size() - 1;
  // Cutting comes before measuring, so one overlong field does not widen its column for every row.
  for (QStringList& row : rows) {
    for (qsizetype c = 0; c < lastColumn; ++c) row[c] = CutToWidth(row[c], kColumnWidth);
  }
  std::vector<qsizetype> widths(rows.front().size(), 0);
  for (const QStringList& row : rows) {
    for (qsizetype c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  QStringList lines;
  for (const QStringList& row : rows) {
    QStringList padded;
    for (qsizetype c = 0; c < row.size(); ++c) {
      // Columns 4 and 5 are bytes and lines, counted from 0.
      const bool number = c == 4 || c == 5;
      // The last column is neither cut nor padded, so the file path stays whole and no line ends
      // in padding.
      padded << (c == lastColumn ? row[c]
                 : number        ? row[c].rightJustified(widths[c])
                                 : row[c].leftJustified(widths[c]));
    }
    lines << padded.join(QStringLiteral("  "));
  }
  return lines;
}

LogCommandOutput RunLogCommand(const QString& dataFolder, const QStringList& arguments) {
  LogCommandOutput output;
  int count = LogPrinter::kDefaultCount;
  if (!arguments.isEmpty()) {
    const std::optional<int> given = LogPrinter::CountOf(arguments.front());
    if (!given) {
      output.err = Line(QStringLiteral("quorva: --log takes the number of transfers to show (1 "
                                       "or more), not \"%1\"")
                            .arg(VisibleText(arguments.front())));
      output.exitCode = 2;
      return output;
    }
    count = *given;
  }
  const TransferLog log(dataFolder);
  const QString path = QDir::toNativeSeparators(log.Path());
  QString problem;
  const std::optional<LogPage> page = log.ReadNewest(count, problem);
  // A log with only unreadable records is a failure with exit code 1, not an empty log.
  if (page && page->entries.empty() && page->unreadable > 0) {
    problem = QStringLiteral("none of its %1 record(s) is a transfer").arg(page->unreadable);
  }
  // Past this point page is dereferenced, which relies on ReadNewest filling problem whenever it
  // returns no page.
  if (!problem.isEmpty()) {
    output.err = Line(
        QStringLiteral("quorva: the transfer log \"%1\" cannot be read: %2").arg(path, problem));
    output.exitCode = 1;
    return output;
  }
  if (page->entries.empty()) {
    output.err = Line(QStringLiteral("quorva: no transfers recorded yet in \"%1\"").arg(path));
    return output;
  }
  for (const QString& line : LogPrinter::Lines(page->entries, count)) output.out += Line(line);
  // Some unreadable records beside readable ones only add a message; the exit code stays 0.
  if (page->unreadable > 0) {
    output.err = Line(QStringLiteral("quorva: %1 record(s) among the last transfers in \"%2\" "
                                     "could not be read")
                          .arg(page->unreadable)
                          .arg(path));
  }
  return output;
}

int PrintTransferLog(const QString& dataFolder, const QStringList& arguments) {
  const LogCommandOutput output = RunLogCommand(dataFolder, arguments);
  Print(stdout, output.out);
  // Flushed before the messages are written, so that the table comes first where both streams
  // share a terminal.
  std::fflush(stdout);
  Print(stderr, output.err);
  return output.exitCode;
}

}  // namespace quorva
