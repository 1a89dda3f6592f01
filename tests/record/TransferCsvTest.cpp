/*
 * Checks the CSV form of the transfer log in both directions. CsvFileStart gives the byte order
 * mark and the header, CsvRecord turns one entry into a record, and ParseLog reads such bytes back
 * into entries and a count of what it could not read. The tests change single fields of one sample
 * entry and compare the bytes, the entry read back, or both.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include "record/TransferCsv.h"
#include "record/TransferLogReader.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The start carries a fixed offset of one hour, so it is the same instant whatever time zone the
// computer is set to.
TransferEntry Entry() {
  TransferEntry entry;
  entry.start = QDateTime(QDate(2026, 12, 15), QTime(9, 30, 5), QTimeZone(3600));
  entry.end = entry.start.addSecs(42);
  entry.machineNumber = 3;
  entry.machineName = QStringLiteral("MILL1");
  entry.direction = TransferDirection::kSendFromDisk;
  entry.file = QStringLiteral("/home/op/O1234.nc");
  entry.bytes = 2876;
  entry.lines = 115;
  entry.port = QStringLiteral("COM1 9600 7E1 XonXoff");
  entry.result = TransferResult::kCompleted;
  return entry;
}

TEST(TransferCsvTest, ARecordIsOneRfc4180LineWithLocalTimesAndTheirOffset) {
  EXPECT_EQ(CsvFileStart(),
            QByteArray("\xEF\xBB\xBF"
                       "start,end,machine number,machine,direction,file,bytes,lines,port,result,"
                       "reason\r\n"));
  TransferEntry entry = Entry();
  entry.start = entry.start.toLocalTime();
  const QByteArray record = CsvRecord(entry);
  const QString start = IsoLocalTime(entry.start);
  EXPECT_TRUE(QDateTime::fromString(start, Qt::ISODate) == entry.start) << start.toStdString();
  // The offset must be written out in digits, also on a computer set to UTC: a Z would not match.
  EXPECT_TRUE(start.contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
  EXPECT_EQ(record, (start + u',' + IsoLocalTime(entry.end) +
                     QStringLiteral(",3,MILL1,send from disk,/home/op/O1234.nc,2876,115,"
                                    "COM1 9600 7E1 XonXoff,completed,\r\n"))
                        .toUtf8());
}

// Operator texts that a naive writer or a spreadsheet would get wrong come back as they were.
TEST(TransferCsvTest, EveryTextComesBackAsItWasWritten) {
  // A text that begins with =, - or an apostrophe gets an apostrophe in front, so that a
  // spreadsheet takes it as text. Doubling a leading apostrophe lets the reader take one off
  // without losing the operator's own. In the non-ASCII case the 2 stands in a literal of its own
  // because the hex escape before it would swallow the digit.
  const struct {
    const char* what;
    QString text;
    const char* written;  // the field as the file holds it
  } cases[] = {
      {"a comma", QStringLiteral("MILL, left"), "\"MILL, left\""},
      {"quotes", QStringLiteral("the \"big\" one"), "\"the \"\"big\"\" one\""},
      {"a line end", QStringLiteral("two\r\nlines"), "\"two\r\nlines\""},
      {"a formula", QStringLiteral("=HYPERLINK(\"x\")"), "\"'=HYPERLINK(\"\"x\"\")\""},
      {"a leading minus", QStringLiteral("-O1234.nc"), "'-O1234.nc"},
      {"a leading apostrophe", QStringLiteral("'quoted"), "''quoted"},
      {"non-ASCII", QString::fromUtf8("Dreh\u00E4nk \u00D82"),
       "Dreh\xC3\xA4nk \xC3\x98"
       "2"},
      {"empty", QString(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TransferEntry entry = Entry();
    entry.machineName = c.text;
    entry.file = c.text;
    entry.port = c.text;
    entry.reason = c.text;
    const QByteArray record = CsvRecord(entry);
    // The reason is the last field and ends at the line end, not at a comma, so only the reading
    // back below checks it.
    EXPECT_TRUE(record.contains(QByteArray(",") + c.written + ",")) << record.toStdString();
    // A plain record goes first, so the changed one must also be found at its right place, with a
    // line end inside its quotes not taken for the end of the record.
    const LogPage log = ParseLog(CsvFileStart() + CsvRecord(Entry()) + record);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.unreadable, 0);
    EXPECT_TRUE(log.entries[1] == entry);
  }
}

// A file a spreadsheet saved again (LF line ends, no mark), a record cut short by a crash and a
// line typed by hand: what can be read is read, the rest is counted.
TEST(TransferCsvTest, ReadingSkipsWhatIsNoTransfer) {
  QByteArray file = CsvFileStart() + CsvRecord(Entry());
  file += "not,a,transfer\r\n";
  QByteArray lf = CsvRecord(Entry());
  lf.replace("\r\n", "\n");
  file += lf;
  // Thirty bytes end long before the last column. This piece and the foreign row are the two
  // counted as unreadable; the record with LF line ends is read.
  file += CsvRecord(Entry()).left(30);
  const LogPage log = ParseLog(file);
  EXPECT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.unreadable, 2);
  EXPECT_TRUE(ParseLog(QByteArray()).entries.empty());
}

}  // namespace
}  // namespace quorva
