#include <gtest/gtest.h>

#include <QBuffer>
#include <QTimeZone>

#include "record/TransferCsv.h"
#include "record/TransferLogReader.h"

namespace quorva {
namespace {

TransferEntry Entry(int n) {
  TransferEntry entry;
  entry.start = QDateTime(QDate(2026, 12, 15), QTime(9, 0), QTimeZone(3600)).addSecs(60 * n);
  entry.end = entry.start.addSecs(42);
  entry.machineNumber = 1 + n % 14;
  entry.machineName = QStringLiteral("MILL%1").arg(n % 5);
  entry.file = QStringLiteral("/cnc/O%1.nc").arg(n);
  entry.bytes = 100 * n;
  entry.lines = n;
  entry.port = QStringLiteral("COM1 9600 7E1 XonXoff");
  entry.result = n % 3 == 0 ? TransferResult::kLostPort : TransferResult::kCompleted;
  // Some reasons hold line ends, commas and quotes, so that records run over several lines.
  if (n % 3 == 0)
    entry.reason = QStringLiteral("the \"device\",\r\nwas removed\r\n\r\n(%1)").arg(n);
  return entry;
}

std::optional<LogPage> ReadNewest(const QByteArray& content, int count, qint64 end = -1) {
  QByteArray bytes = content;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QString problem;
  return TransferLogReader::ReadNewest(buffer, count, end, problem);
}

// A log with what a crash, a hand edit or a spreadsheet leave between the transfers.
QByteArray MixedLog(std::vector<TransferEntry>& written) {
  QByteArray log = CsvFileStart();
  const QByteArray quoted = CsvRecord(Entry(3));
  const QByteArray cut = quoted.left(quoted.indexOf("was removed"));  // within its quotes
  for (int n = 0; n < 60; ++n) {
    written.push_back(Entry(n));
    log += CsvRecord(written.back());
    if (n % 10 == 4) log += "not,a,transfer\r\n";
    if (n % 10 == 7) log += cut;
    if (n % 10 == 9) log += QByteArray(300, '\0');  // a crash's NULs, the next record after them
  }
  return log;
}

// Read page by page from the end, the log gives exactly what it gives read whole: the same
// transfers in the same order, and the same records that are no transfer, each counted once.
TEST(TransferLogReaderTest, PagesReadFromTheEndMakeUpTheWholeLog) {
  std::vector<TransferEntry> written;
  const QByteArray log = MixedLog(written);
  const LogPage whole = ParseLog(log);
  ASSERT_EQ(whole.entries.size(), written.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_TRUE(whole.entries[i] == written[i]) << "entry " << i;
  }
  EXPECT_EQ(whole.unreadable, 6 + 6 + 6) << "the foreign rows, the cut ones and the NULs";
  EXPECT_EQ(whole.olderEnd, 0);

  for (const int count : {1, 7, 59, 60, 100}) {
    SCOPED_TRACE(count);
    std::vector<TransferEntry> paged;
    int unreadable = 0;
    qint64 end = -1;
    do {
      const std::optional<LogPage> page = ReadNewest(log, count, end);
      ASSERT_TRUE(page);
      EXPECT_LE(std::ssize(page->entries), count);
      paged.insert(paged.begin(), page->entries.begin(), page->entries.end());
      unreadable += page->unreadable;
      EXPECT_TRUE(end < 0 || page->olderEnd < end);
      end = page->olderEnd;
    } while (end > 0);
    EXPECT_TRUE(paged == whole.entries);
    EXPECT_EQ(unreadable, whole.unreadable);
  }
}

// What a broken log holds is read as far as it can be: a quote never closed takes no row after
// it, and every row that is no transfer is counted once.
TEST(TransferLogReaderTest, BrokenRowsAreCountedAndTheRowsAfterThemRead) {
  const QByteArray one = CsvRecord(Entry(1));
  const QByteArray two = CsvRecord(Entry(2));
  const QByteArray three = CsvRecord(Entry(3));
  QByteArray unclosed = CsvRecord(Entry(9));
  unclosed.replace(",MILL4,", ",\"MILL4,");
  QByteArray manyFields = one.left(one.size() - 2);
  for (int i = 0; i < 10'000; ++i) manyFields += ",x";
  manyFields += "\r\n";
  QByteArray lf = two;
  lf.replace("\r\n", "\n");
  const struct {
    const char* what;
    QByteArray log;
    int entries;
    int unreadable;
  } cases[] = {
      {"an unclosed quote", CsvFileStart() + one + unclosed + two + three, 3, 1},
      {"an unclosed quote in the last row", CsvFileStart() + one + two + unclosed, 2, 1},
      {"an unclosed quote in the header", "start,\"end\r\n" + one + two, 2, 1},
      {"a row of 10,000 fields", CsvFileStart() + one + manyFields + two, 2, 1},
      {"NULs before a row", CsvFileStart() + one + QByteArray(4096, '\0') + two, 2, 1},
      {"NULs at the end", CsvFileStart() + one + QByteArray(4096, '\0'), 1, 1},
      {"NULs alone", QByteArray(10'000, '\0'), 0, 1},
      {"a row cut short at the end", CsvFileStart() + one + two.left(40), 1, 1},
      {"LF and lone CR line ends, no mark, no header", lf + QByteArray(three).replace("\r\n", "\r"),
       2, 0},
      {"blank lines", CsvFileStart() + "\r\n\r\n" + one + "\n\n" + two, 2, 0},
      {"a header only", CsvFileStart(), 0, 0},
      {"nothing", QByteArray(), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LogPage page = ParseLog(c.log);
    EXPECT_EQ(std::ssize(page.entries), c.entries);
    EXPECT_EQ(page.unreadable, c.unreadable);
  }

  // Random bytes hold no transfer; whatever they hold is counted, and reading ends.
  QByteArray noise(1 << 20, '\0');
  quint32 state = 2463534242u;
  for (char& byte : noise) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  const LogPage page = ParseLog(noise);
  EXPECT_TRUE(page.entries.empty());
  EXPECT_GT(page.unreadable, 0);
}

// A field is kept up to the cap, cut at a whole character, and says that it was cut; the rest of
// the record is read as ever.
TEST(TransferLogReaderTest, AFieldIsCutWhereItIsReadAndMarked) {
  TransferEntry entry = Entry(3);
  entry.reason = u'x' + QString(100'000, QChar(0x00E4));  // two bytes each: the cap splits one
  entry.file = QStringLiteral("/cnc/") + QString(TransferLogReader::kFieldCap - 5, u'f');
  const LogPage page = ParseLog(CsvFileStart() + CsvRecord(entry) + CsvRecord(Entry(4)));
  ASSERT_EQ(page.entries.size(), 2u);
  EXPECT_EQ(page.unreadable, 0);
  const TransferEntry& read = page.entries.front();
  EXPECT_EQ(read.file, entry.file) << "a field as long as the cap is whole";
  EXPECT_TRUE(read.reason.endsWith(TransferLogReader::kCutMark));
  const QString kept = read.reason.chopped(TransferLogReader::kCutMark.size());
  EXPECT_EQ(kept.toUtf8().size(), TransferLogReader::kFieldCap - 1);
  EXPECT_TRUE(entry.reason.startsWith(kept));
  EXPECT_EQ(read.machineName, entry.machineName);
  EXPECT_EQ(read.bytes, entry.bytes);
}

}  // namespace
}  // namespace quorva
