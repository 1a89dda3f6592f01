#include "record/TransferLogReader.h"

#include <QBuffer>
#include <algorithm>
#include <cstring>

#include "record/TransferCsv.h"

namespace quorva {

const QString TransferLogReader::kCutMark = QStringLiteral("\u2026[cut]");

namespace {

constexpr qint64 kChunk = 64 * 1024;
// The most of a time field looked at, its comma included.
constexpr qint64 kTimeField = 64;
// The most of a machine number looked at, its comma included.
constexpr qint64 kNumberField = 20;
// Enough to see whether a line begins a row: two times and a machine number.
constexpr qint64 kRowBeginning = 2 * kTimeField + kNumberField;
// One more field than a transfer has: a record with more is no transfer, whatever they hold.
constexpr qsizetype kKeptFields = 12;
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qint64 kByteOrderMarkSize = 3;

// The bytes [0, end) of the log, a chunk of them in memory at a time.
class ByteWindow {
 public:
  ByteWindow(QIODevice& device, qint64 end) : device_(device), end_(end) {}

  // Holds [from, to) (to as far as the end) in memory, reading around it: mostly before it while
  // the log is walked backwards, after it when forwards.
  bool Cover(qint64 from, qint64 to, bool forwards = false) {
    to = std::min(to, end_);
    if (from >= start_ && to <= start_ + data_.size()) return true;
    const qint64 first = forwards ? from : std::max<qint64>(0, std::min(from, to - kChunk));
    const qint64 last =
        std::min(end_, std::max(to, from + (forwards ? kChunk : 2 * kRowBeginning)));
    if (!Read(first, last, data_)) return false;
    start_ = first;
    return true;
  }
  bool Holds(qint64 from, qint64 to) const { return from >= start_ && to <= start_ + data_.size(); }
  // The nearest position at or before `at` that follows a CR or LF, as far back as the window
  // holds: at the least the window's second byte.
  qint64 AfterLineEndBefore(qint64 at) const {
    const char* const data = data_.constData() - start_;
    while (at > start_ + 1 && data[at - 1] != '\n' && data[at - 1] != '\r') --at;
    return at;
  }
  char At(qint64 at) const { return data_.at(at - start_); }
  const char* Data(qint64 at) const { return data_.constData() + (at - start_); }
  qint64 End() const { return end_; }

  // Reads [from, to) into bytes, apart from what is held.
  bool Read(qint64 from, qint64 to, QByteArray& bytes) {
    if (!device_.seek(from)) return Fail();
    bytes = device_.read(to - from);
    return bytes.size() == to - from || Fail();
  }
  const QString& Problem() const { return problem_; }

 private:
  bool Fail() {
    problem_ = device_.errorString();
    if (problem_.isEmpty() || problem_ == u"Unknown error") {
      problem_ = QStringLiteral("it could not be read to its end");
    }
    return false;
  }

  QIODevice& device_;
  qint64 end_;
  qint64 start_ = 0;
  QByteArray data_;
  QString problem_;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Whether a line begins at `at`: after a line end (CR LF, or a lone LF or CR as an editor may
// leave it). The window holds [at - 1, at + 1).
bool StartsLine(const ByteWindow& bytes, qint64 at) {
  if (at == 0) return true;
  const char before = bytes.At(at - 1);
  if (before == '\n') return true;
  return before == '\r' && (at == bytes.End() || bytes.At(at) != '\n');
}

// Past a time as the log writes it, yyyy-MM-ddTHH:mm:ss and its offset (or a fraction, a Z), and
// the comma after it; -1 when that is not what `at` holds. The window holds kRowBeginning bytes.
qint64 PastTime(const ByteWindow& bytes, qint64 at) {
  static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
  const qint64 end = std::min(bytes.End(), at + kTimeField);
  qint64 i = at;
  for (const char* p = kPattern; *p != '\0'; ++p, ++i) {
    if (i >= end) return -1;
    const char c = bytes.At(i);
    if (*p == 'd' ? !IsDigit(c) : c != *p) return -1;
  }
  for (; i < end; ++i) {
    const char c = bytes.At(i);
    if (c == ',') return i + 1;
    if (!IsDigit(c) && c != ':' && c != '.' && c != '+' && c != '-' && c != 'Z') return -1;
  }
  return -1;
}

// Whether `at` begins a row: a start, an end and a machine number.
bool BeginsRow(ByteWindow& bytes, qint64 at) {
  if (!bytes.Cover(at, at + kRowBeginning)) return false;
  qint64 i = PastTime(bytes, at);
  if (i >= 0) i = PastTime(bytes, i);
  if (i < 0) return false;
  const qint64 end = std::min(bytes.End(), i + kNumberField);
  const qint64 digits = i;
  while (i < end && IsDigit(bytes.At(i))) ++i;
  return i > digits && i < end && bytes.At(i) == ',';
}

// A field cut at kFieldCap bytes ends at a whole character.
QByteArray WholeCharacters(const QByteArray& bytes) {
  qsizetype lead = bytes.size();
  while (lead > 0 && bytes.size() - lead < 4 &&
         (static_cast<uchar>(bytes[lead - 1]) & 0xC0) == 0x80) {
    --lead;
  }
  if (lead == 0) return bytes;
  const auto first = static_cast<uchar>(bytes[lead - 1]);
  const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  return bytes.size() - (lead - 1) < length ? bytes.left(lead - 1) : bytes;
}

// The records of one row's stretch of the log, as RFC 4180 has them; every field kept up to
// kFieldCap bytes and only as many fields as can make a transfer.
class RowParser {
 public:
  // header: the stretch before the first row, which may hold the header.
  explicit RowParser(bool header) : header_(header) {}

  void Feed(const char* data, qsizetype size) {
    const char* const end = data + size;
    const char* p = data;
    while (p < end) {
      if (afterCr_) {
        afterCr_ = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      if (quoted_) {
        if (quoteSeen_) {
          quoteSeen_ = false;
          if (*p == '"') {
            Append(p, 1);
            ++p;
            continue;
          }
          quoted_ = false;  // and the byte is read as outside quotes
        } else {
          const auto* quote = static_cast<const char*>(std::memchr(p, '"', end - p));
          const char* stop = quote != nullptr ? quote : end;
          Append(p, stop - p);
          p = stop;
          if (quote != nullptr) {
            quoteSeen_ = true;
            ++p;
          }
          continue;
        }
      }
      const char c = *p;
      if (c == '"' && !fieldStarted_) {
        quoted_ = true;
        fieldStarted_ = true;
        ++p;
      } else if (c == ',') {
        EndField();
        ++p;
      } else if (c == '\r' || c == '\n') {
        afterCr_ = c == '\r';
        EndRecord();
        ++p;
      } else {
        const char* stop = p;
        while (stop < end && *stop != ',' && *stop != '\r' && *stop != '\n' && *stop != '"') {
          ++stop;
        }
        if (stop == p) ++stop;  // a quote inside a field is the field's own
        Append(p, stop - p);
        fieldStarted_ = true;
        p = stop;
      }
    }
  }

  void Finish() {
    if (quoteSeen_) quoted_ = false;
    if (fieldStarted_ || !fields_.isEmpty()) EndRecord();
  }

  std::optional<TransferEntry> entry;
  int unreadable = 0;

 private:
  struct Field {
    QByteArray bytes;
    bool cut = false;
  };

  void Append(const char* data, qsizetype size) {
    const qsizetype room = TransferLogReader::kFieldCap - field_.bytes.size();
    if (size > room) field_.cut = true;
    if (fields_.size() < kKeptFields) field_.bytes.append(data, std::min(size, room));
  }

  void EndField() {
    if (fields_.size() < kKeptFields) fields_.append(std::move(field_));
    ++fieldCount_;
    field_ = Field();
    fieldStarted_ = false;
  }

  void EndRecord() {
    // A quote still open here was never closed: the record was cut short.
    const bool broken = quoted_;
    quoted_ = false;
    quoteSeen_ = false;
    EndField();
    const bool blank = fieldCount_ == 1 && fields_.front().bytes.isEmpty() && !broken;
    if (!blank) Judge(broken);
    fields_.clear();
    fieldCount_ = 0;
  }

  // The first record of a stretch is its row; what follows a row that is no transfer may be the
  // rest of it (a quote that was never closed turns the reading of every quote after it), so the
  // stretch counts once. After a transfer or the header, every further record counts.
  void Judge(bool broken) {
    const bool first = records_++ == 0;
    if (!first) {
      if (!brokenRow_) ++unreadable;
      return;
    }
    if (!broken && fieldCount_ <= CsvHeader().size()) {
      QStringList texts;
      for (const Field& field : fields_) {
        texts << (field.cut ? QString::fromUtf8(WholeCharacters(field.bytes)) +
                                  TransferLogReader::kCutMark
                            : QString::fromUtf8(field.bytes));
      }
      if (header_ && texts == CsvHeader()) return;
      if (!header_) entry = EntryOfFields(texts);
      if (entry) return;
    }
    brokenRow_ = true;
    ++unreadable;
  }

  bool header_;
  QList<Field> fields_;
  qsizetype fieldCount_ = 0;
  Field field_;
  bool quoted_ = false;
  bool quoteSeen_ = false;
  bool fieldStarted_ = false;
  bool afterCr_ = false;
  int records_ = 0;
  bool brokenRow_ = false;
};

// Runs the parser over [from, to): from memory when the window holds it, else a chunk at a time.
bool Parse(ByteWindow& bytes, qint64 from, qint64 to, RowParser& parser) {
  if (bytes.Holds(from, to)) {
    parser.Feed(bytes.Data(from), to - from);
  } else {
    QByteArray piece;
    for (qint64 at = from; at < to; at += piece.size()) {
      if (!bytes.Read(at, std::min(to, at + kChunk), piece)) return false;
      parser.Feed(piece.constData(), piece.size());
    }
  }
  parser.Finish();
  return true;
}

// Where the row that the line at `at` begins starts: after the byte-order mark at the beginning
// of the log and after NULs; -1 when the line begins no row.
qint64 RowOf(ByteWindow& bytes, qint64 at, qint64& skipped) {
  qint64 row = at;
  if (at == 0 && bytes.Cover(0, kByteOrderMarkSize, true) && bytes.End() >= kByteOrderMarkSize &&
      std::memcmp(bytes.Data(0), kByteOrderMark, kByteOrderMarkSize) == 0) {
    row = kByteOrderMarkSize;
  }
  skipped = 0;
  while (row < bytes.End() && bytes.Cover(row, row + 1, true) && bytes.At(row) == '\0') {
    ++row;
    ++skipped;
  }
  return BeginsRow(bytes, row) ? row : -1;
}

}  // namespace

std::optional<LogPage> TransferLogReader::ReadNewest(QIODevice& log, int count, qint64 end,
                                                     QString& problem) {
  const qint64 size = log.size();
  ByteWindow bytes(log, end < 0 || end > size ? size : end);
  const auto failed = [&]() -> std::optional<LogPage> {
    problem = bytes.Problem();
    return std::nullopt;
  };
  LogPage page;
  std::vector<TransferEntry> newestFirst;
  qint64 rowsEnd = bytes.End();
  for (qint64 at = bytes.End() - 1; at >= 0 && std::ssize(newestFirst) < count; --at) {
    if (!bytes.Cover(std::max<qint64>(at - 1, 0), at + 1)) return failed();
    at = bytes.AfterLineEndBefore(at);
    if (!StartsLine(bytes, at)) continue;
    qint64 nuls = 0;
    const qint64 row = RowOf(bytes, at, nuls);
    if (!bytes.Problem().isEmpty()) return failed();
    if (row < 0) continue;
    RowParser parser(false);
    if (!Parse(bytes, row, rowsEnd, parser)) return failed();
    // What a crash left before the row counts as one more that cannot be read.
    page.unreadable += parser.unreadable + (nuls > 0 ? 1 : 0);
    if (parser.entry) newestFirst.push_back(std::move(*parser.entry));
    rowsEnd = at;
  }
  if (std::ssize(newestFirst) < count && rowsEnd > 0) {
    RowParser parser(true);
    const bool marked = bytes.Cover(0, kByteOrderMarkSize, true) &&
                        bytes.End() >= kByteOrderMarkSize &&
                        std::memcmp(bytes.Data(0), kByteOrderMark, kByteOrderMarkSize) == 0;
    if (!bytes.Problem().isEmpty()) return failed();
    if (!Parse(bytes, marked ? kByteOrderMarkSize : 0, rowsEnd, parser)) return failed();
    page.unreadable += parser.unreadable;
    rowsEnd = 0;
  }
  page.olderEnd = rowsEnd;
  page.entries.assign(std::make_move_iterator(newestFirst.rbegin()),
                      std::make_move_iterator(newestFirst.rend()));
  return page;
}

LogPage ParseLog(const QByteArray& content) {
  QByteArray bytes = content;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QString problem;
  return TransferLogReader::ReadNewest(buffer, TransferLogReader::kAll, -1, problem)
      .value_or(LogPage{});
}

}  // namespace quorva
