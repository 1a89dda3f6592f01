/*
 * Turns a transfer into one CSV record and a record's fields back into a transfer. Writing guards
 * a text first, then quotes it, then joins the fields; reading expects fields already split and
 * unquoted, and takes off only the guard. Both directions rely on the column order of kHeader.
 */
#include "record/TransferCsv.h"

#include <cstdlib>

namespace quorva {

namespace {

// CsvRecord writes in this order and EntryOf reads by these positions, so a column added or moved
// here must change in both. EntryOf also refuses a row with any other number of fields.
const QStringList kHeader{
    QStringLiteral("start"),   QStringLiteral("end"),       QStringLiteral("machine number"),
    QStringLiteral("machine"), QStringLiteral("direction"), QStringLiteral("file"),
    QStringLiteral("bytes"),   QStringLiteral("lines"),     QStringLiteral("port"),
    QStringLiteral("result"),  QStringLiteral("reason")};

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool LooksLikeFormula(const QString& text) {
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  return first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
         first == u'\r' || first == u'\'';
}

// A text field: guarded against a spreadsheet's formulas, quoted when it must be.
QString TextField(const QString& text) {
  // The guard goes on before the quoting, so that it ends up inside the quotes: =A,B becomes '=A,B
  // and then "'=A,B".
  const QString value = LooksLikeFormula(text) ? u'\'' + text : text;
  if (!value.contains(u',') && !value.contains(u'"') && !value.contains(u'\r') &&
      !value.contains(u'\n')) {
    return value;
  }
  QString quoted = value;
  quoted.replace(u'"', QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

QString UnguardedText(const QString& field) {
  return field.startsWith(u'\'') ? field.mid(1) : field;
}

QString JoinRecord(const QStringList& fields) {
  return fields.join(u',') + QStringLiteral("\r\n");
}

// Empty text, a fraction, a negative number or one too large for 64 bits gives nothing, which
// makes EntryOf refuse the whole row.
std::optional<qint64> Count(const QString& field) {
  bool ok = false;
  const qint64 value = field.toLongLong(&ok);
  return ok && value >= 0 ? std::optional<qint64>(value) : std::nullopt;
}

// All or nothing: one bad time, count, direction or result refuses the row. The free texts are not
// checked and may be empty.
std::optional<TransferEntry> EntryOf(const QStringList& fields) {
  if (fields.size() != kHeader.size()) return std::nullopt;
  TransferEntry entry;
  entry.start = QDateTime::fromString(fields[0], Qt::ISODate);
  entry.end = QDateTime::fromString(fields[1], Qt::ISODate);
  const auto number = Count(fields[2]);
  const auto direction = DirectionOfText(fields[4]);
  const auto bytes = Count(fields[6]);
  const auto lines = Count(fields[7]);
  const auto result = ResultOfText(fields[9]);
  if (!entry.start.isValid() || !entry.end.isValid() || !number || !direction || !bytes || !lines ||
      !result) {
    return std::nullopt;
  }
  entry.machineNumber = static_cast<int>(*number);
  entry.machineName = UnguardedText(fields[3]);
  entry.direction = *direction;
  entry.file = UnguardedText(fields[5]);
  entry.bytes = *bytes;
  entry.lines = *lines;
  entry.port = UnguardedText(fields[8]);
  entry.result = *result;
  entry.reason = UnguardedText(fields[10]);
  return entry;
}

}  // namespace

// The offset is written by hand from its absolute value, so that the sign appears once and the
// remainder is not negative: -12600 seconds is 210 minutes, giving 3 and 30, written -03:30.
// Fractions of a second are dropped.
QString IsoLocalTime(const QDateTime& time) {
  const QDateTime local = time.toLocalTime();
  const int offset = local.offsetFromUtc();
  const int minutes = std::abs(offset) / 60;
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1:%2")
             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

const QStringList& CsvHeader() {
  return kHeader;
}

std::optional<TransferEntry> EntryOfFields(const QStringList& fields) {
  return EntryOf(fields);
}

QByteArray CsvFileStart() {
  return QByteArray(kByteOrderMark) + JoinRecord(kHeader).toUtf8();
}

QByteArray CsvRecord(const TransferEntry& entry) {
  return JoinRecord({IsoLocalTime(entry.start), IsoLocalTime(entry.end),
                     QString::number(entry.machineNumber), TextField(entry.machineName),
                     DirectionText(entry.direction), TextField(entry.file),
                     QString::number(entry.bytes), QString::number(entry.lines),
                     TextField(entry.port), ResultText(entry.result), TextField(entry.reason)})
      .toUtf8();
}

}  // namespace quorva
