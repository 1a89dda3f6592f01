/*
 * Writes damaged, oversized and long transfer logs to disk and checks what the log command and the
 * record window make of them. The fixture keeps one temporary data folder; the log, the recorder
 * and the command all work on its path, so a file written by a test is what both readers open
 * next. The command is run afresh for each check, while a window reads when it is built and again
 * on a reload or a click for older transfers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>

#include "record/LogPrinter.h"
#include "record/TransferCsv.h"
#include "record/TransferLog.h"
#include "record/TransferLogReader.h"
#include "record/TransferRecordWindow.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// Column indexes in the window's table model; they must follow the model if its columns move.
enum Column { kMachine = 2, kFile = 4, kReason = 9 };

// Everything that tells entries apart comes from n: Entry(3) starts at 09:03 at UTC+1, ends 130 s
// later at 09:05:10, and is MILL3 with /cnc/O3.nc, 3000 bytes and 30 lines. n is also the minute,
// so it must stay within 0 to 59 or the start time is invalid.
TransferEntry Entry(int n) {
  TransferEntry entry;
  entry.start = QDateTime(QDate(2026, 12, 15), QTime(9, n), QTimeZone(3600));
  entry.end = entry.start.addSecs(130);
  entry.machineNumber = n;
  entry.machineName = QStringLiteral("MILL%1").arg(n);
  entry.file = QStringLiteral("/cnc/O%1.nc").arg(n);
  entry.bytes = 1000 * n;
  entry.lines = 10 * n;
  entry.port = QStringLiteral("COM1 9600 7E1 XonXoff");
  return entry;
}

// An xorshift generator with a fixed seed, so each run gets the same bytes. The state must not
// start at zero, or it would stay zero. The random bytes case expects exactly one record to be
// counted, which another seed or size could change.
QByteArray Noise(qsizetype size) {
  QByteArray bytes(size, '\0');
  quint32 state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<char>(state);
  }
  return bytes;
}

// The transfer log in a data folder of its own, as `quorva --log 5` and the record window show it.
class BrokenLogTest : public testing::Test {
 protected:
  // Replaces the whole log. The file closes on return, so the content is on disk before a reader
  // opens it. A failed ASSERT leaves only this function; the calling test runs on.
  void Write(const QByteArray& content) {
    QFile file(log.Path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }
  // Empty parts are skipped, so the final line end adds no line and empty output counts as 0.
  QStringList Printed(const LogCommandOutput& output) const {
    return output.out.split(u'\n', Qt::SkipEmptyParts);
  }
  QString Cell(const TransferRecordWindow& window, int row, int column, int role) const {
    return window.Table()->model()->index(row, column).data(role).toString();
  }

  // Declared first because the log and the recorder take its path in their initialisers; it is
  // also destroyed last, after both are gone.
  QTemporaryDir data;
  TransferLog log{data.path()};
  TransferRecorder recorder{{data.path(), {}}};
};

// Each broken log as both readers show it: what can be read is, whatever the rest holds; what
// cannot is counted and said; a log with nothing to read makes --log fail.
TEST_F(BrokenLogTest, WhatLogAndTheWindowShowOfABrokenLog) {
  const QByteArray one = CsvRecord(Entry(1));
  const QByteArray two = CsvRecord(Entry(2));
  const QByteArray three = CsvRecord(Entry(3));
  QByteArray unclosed = CsvRecord(Entry(4));
  // Opens a quote that nothing closes. The two good records after it must still be found, so the
  // reader may not take the rest of the log as one field.
  unclosed.replace(",MILL4,", ",\"MILL4,");
  // The line end comes off first so that the extra fields join this same row, and goes back on
  // after them.
  QByteArray manyFields = CsvRecord(Entry(5)).chopped(2);
  for (int i = 0; i < 10'000; ++i) manyFields += ",x";
  manyFields += "\r\n";
  TransferEntry controls = Entry(6);
  controls.machineName = QStringLiteral("MILL\x1b[31mRED\x07\u202e");
  controls.file = QStringLiteral("/cnc/\x1b]0;title\x07O6.nc");
  // The line break is expected to become a single space, while the escape character is to be
  // spelled out as text.
  controls.reason = QStringLiteral("the port\r\nwas lost\x1b[2J");
  controls.result = TransferResult::kLostPort;
  TransferEntry wide = Entry(7);
  wide.machineName = QString(400, u'W');
  wide.reason = QStringLiteral("a reason longer than its column: ").repeated(20);
  TransferEntry huge = Entry(8);
  huge.file = QStringLiteral("/cnc/") + QString(1 << 20, u'f');
  const QByteArray header = CsvFileStart();

  // Each case: the log, then --log's exit code, its lines (the header included) and a part of
  // what it says on its standard error; the window's rows and a part of its status line.
  const struct {
    const char* what;
    QByteArray log;
    int exitCode;
    qsizetype lines;
    // An empty text here means that standard error must be empty.
    const char* said;
    qsizetype rows;
    const char* status;
    // Further checks for this one case; may be left empty.
    std::function<void(const LogCommandOutput&, const TransferRecordWindow&)> more;
  } cases[] = {
      {"random bytes",
       Noise(64 * 1024),
       1,
       0,
       "cannot be read: none of its 1 record(s) is a transfer",
       0,
       "cannot be read: none of its 1 records is a transfer",
       {}},
      {"an unclosed quote",
       header + one + unclosed + two + three,
       0,
       4,
       "1 record(s) among the last transfers",
       3,
       "(1 records could not be read)",
       {}},
      {"NULs a crash left",
       header + one + QByteArray(4096, '\0') + two + QByteArray(512, '\0'),
       0,
       3,
       "2 record(s)",
       2,
       "(2 records could not be read)",
       {}},
      {"a row of 10,000 fields",
       header + one + manyFields + two,
       0,
       3,
       "1 record(s)",
       2,
       "(1 records could not be read)",
       {}},
      {"control characters in names", header + CsvRecord(controls), 0, 2, "", 1, "1 of 1 transfers",
       [](const LogCommandOutput& out, const TransferRecordWindow& window) {
         for (const QChar c : out.out) {
           EXPECT_TRUE(c == u'\n' || (c >= u' ' && c != u'\x7f' && c != QChar(0x202e)))
               << "a raw " << static_cast<int>(c.unicode());
         }
         EXPECT_TRUE(out.out.contains(u"6 MILL\\x1b[31mRED\\x07\\u202e  "));
         EXPECT_TRUE(out.out.contains(u"lost port: the port was lost\\x1b[2J"));
         EXPECT_TRUE(out.out.contains(u"/cnc/\\x1b]0;title\\x07O6.nc"));
         const QString machine = window.Table()->model()->index(0, kMachine).data().toString();
         EXPECT_EQ(machine, u"6 MILL\\x1b[31mRED\\x07\\u202e");
         // The window's column shows the name without its folder, where the command prints the
         // whole path.
         EXPECT_EQ(window.Table()->model()->index(0, kFile).data().toString(),
                   u"\\x1b]0;title\\x07O6.nc");
         EXPECT_EQ(window.Table()->model()->index(0, kReason).data().toString(),
                   u"the port was lost\\x1b[2J");
         // Item 0 stands for all machines, so the first machine is item 1, listed without its
         // number.
         EXPECT_EQ(window.MachineFilter()->itemText(1), u"MILL\\x1b[31mRED\\x07\\u202e");
       }},
      {"a name of 400 characters and a long reason", header + one + CsvRecord(wide), 0, 3, "", 2,
       "2 of 2 transfers",
       [&wide](const LogCommandOutput& out, const TransferRecordWindow& window) {
         // The command prints in log order, so the long entry is the last line; the window shows
         // the newest first, so the same entry is row 0.
         const QStringList lines = out.out.split(u'\n', Qt::SkipEmptyParts);
         ASSERT_EQ(lines.size(), 3);
         EXPECT_EQ(lines[0].indexOf(u"direction"), lines[1].indexOf(u"send"))
             << "the columns line up";
         EXPECT_EQ(lines[1].indexOf(u"send"), lines[2].indexOf(u"send"));
         EXPECT_LT(lines[1].indexOf(u"send"), 100) << "the name column is capped";
         EXPECT_TRUE(lines[2].contains(u"WWW\u2026"));
         EXPECT_LE(window.Table()->columnWidth(kMachine), TransferRecordWindow::kMaxColumnWidth);
         EXPECT_EQ(window.Table()->columnWidth(kReason), TransferRecordWindow::kMaxReasonWidth)
             << "a long reason is not cut to the room the other columns leave";
         const QString tip =
             window.Table()->model()->index(0, kReason).data(Qt::ToolTipRole).toString();
         // Trimmed because the last of the 20 repeats ends in a space.
         EXPECT_TRUE(tip.contains(wide.reason.trimmed())) << "the whole reason in its tool tip";
         EXPECT_TRUE(window.Table()
                         ->model()
                         ->index(0, kMachine)
                         .data(Qt::ToolTipRole)
                         .toString()
                         .contains(wide.machineName));
       }},
      {"a field of a megabyte", header + CsvRecord(huge) + one, 0, 3, "", 2, "2 of 2 transfers",
       [](const LogCommandOutput& out, const TransferRecordWindow& window) {
         EXPECT_TRUE(out.out.contains(QStringLiteral("ff") + TransferLogReader::kCutMark + u'\n'));
         EXPECT_LT(out.out.size(), 5000);
         // Row 1, although this entry starts at 09:08 and the other at 09:01: the window orders by
         // place in the log, not by start time.
         const QString tip =
             window.Table()->model()->index(1, kFile).data(Qt::ToolTipRole).toString();
         EXPECT_TRUE(tip.endsWith(TransferLogReader::kCutMark));
       }},
      {"a header only", header, 0, 0, "no transfers recorded yet", 0, "0 of 0 transfers", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.log);
    // No case holds more than three readable transfers, so asking for 5 cuts none off.
    const LogCommandOutput output = RunLogCommand(data.path(), {QStringLiteral("5")});
    EXPECT_EQ(output.exitCode, c.exitCode) << output.err.toStdString();
    EXPECT_EQ(Printed(output).size(), c.lines) << output.out.toStdString();
    EXPECT_TRUE(output.err.contains(QString::fromUtf8(c.said))) << output.err.toStdString();
    // Any text contains the empty one, so the check above proves nothing for these cases.
    if (QByteArray(c.said).isEmpty()) {
      EXPECT_TRUE(output.err.isEmpty()) << output.err.toStdString();
    }

    // Built anew for each case, so it reads the log just written. It is shown and its events run
    // before the checks because column widths depend on the layout.
    TransferRecordWindow window({recorder, {}, {}}, nullptr);
    window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(std::ssize(window.Shown()), c.rows);
    EXPECT_TRUE(window.Status()->text().contains(QString::fromUtf8(c.status)))
        << window.Status()->text().toStdString();
    EXPECT_FALSE(window.OlderButton()->isEnabled());
    if (c.more) c.more(output, window);
  }
}

// A log that cannot be read at all: both say why, and --log ends with 1.
TEST_F(BrokenLogTest, ALogThatCannotBeReadIsSaidSo) {
  // A folder under the log's own name makes opening it fail whatever the user's rights.
  ASSERT_TRUE(QDir(data.path()).mkdir(TransferLog::kFileName));
  const LogCommandOutput output = RunLogCommand(data.path(), {});
  EXPECT_EQ(output.exitCode, 1);
  EXPECT_TRUE(output.out.isEmpty());
  EXPECT_TRUE(output.err.contains(u"cannot be read: it is a folder, not a file"))
      << output.err.toStdString();
  const TransferRecordWindow window({recorder, {}, {}}, nullptr);
  EXPECT_TRUE(window.Status()->text().contains(u"cannot be read: it is a folder, not a file"));
  EXPECT_TRUE(window.Shown().empty());

  // A count that is no number gives 2 even though the log is unreadable as well, which alone would
  // give 1.
  EXPECT_EQ(RunLogCommand(data.path(), {QStringLiteral("five")}).exitCode, 2);
}

// The window reads the newest page of a long log; Older Transfers reads the page before it, up to
// the log's first transfer.
TEST_F(BrokenLogTest, TheWindowReadsTheNewestPageAndOlderOnesWhenAsked) {
  const int count = TransferRecordWindow::kPageSize + 300;
  QByteArray content = CsvFileStart();
  // The bytes field carries the position in the log, which the checks below read back. Start times
  // do not rise steadily: n = 13 starts at 09:27 but n = 14 at 09:15, so sorting by start would
  // give another order.
  for (int n = 0; n < count; ++n) {
    TransferEntry entry = Entry(1 + n % 14);
    entry.start = entry.start.addSecs(60 * n);
    entry.end = entry.start.addSecs(10);
    entry.bytes = n;
    content += CsvRecord(entry);
  }
  Write(content);
  TransferRecordWindow window({recorder, {}, {}}, nullptr);
  ASSERT_EQ(std::ssize(window.Shown()), TransferRecordWindow::kPageSize);
  EXPECT_EQ(window.Shown().front().bytes, count - 1) << "newest first";
  // With pages of 2,000, the first one runs from 2299 down to 300.
  EXPECT_EQ(window.Shown().back().bytes, 300);
  EXPECT_TRUE(window.Status()->text().startsWith(u"2,000 of the newest 2,000 transfers."))
      << window.Status()->text().toStdString();
  ASSERT_TRUE(window.OlderButton()->isEnabled());

  window.OlderButton()->click();
  // The older page is added below the rows already there instead of replacing them.
  ASSERT_EQ(std::ssize(window.Shown()), count);
  EXPECT_EQ(window.Shown().back().bytes, 0);
  EXPECT_TRUE(window.Status()->text().startsWith(u"2,300 of 2,300 transfers."));
  EXPECT_FALSE(window.OlderButton()->isEnabled());

  // The filters work on everything read; a new transfer comes in on top.
  window.MachineFilter()->setCurrentText(QStringLiteral("MILL3"));
  // MILL3 is each n with n % 14 == 2, that is 2, 16 and so on up to 2298: (2300 + 11) / 14 = 165.
  // MILL13 must not match.
  EXPECT_EQ(std::ssize(window.Shown()), (count + 11) / 14);
  // Back to all machines, or the new MILL9 transfer would be filtered out.
  window.MachineFilter()->setCurrentIndex(0);
  TransferEntry newest = Entry(9);
  newest.start = newest.start.addDays(1);
  newest.bytes = 999'999;
  // A false result means that the entry was written.
  ASSERT_FALSE(log.Append(newest));
  window.Reload();
  EXPECT_EQ(window.Shown().front().bytes, 999'999);
  // The log now holds 2,301 transfers, but a reload keeps to the number read before, so the new
  // one pushes an old one out.
  EXPECT_EQ(std::ssize(window.Shown()), count);
}

}  // namespace
}  // namespace quorva
