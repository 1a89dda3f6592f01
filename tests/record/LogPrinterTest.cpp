/*
 * Checks how transfer entries become the text table of the log. Entry builds transfers that differ
 * by a number, Lines lays out the newest of them under a header line, and CountOf turns a text
 * into a count or refuses it. All of it runs in memory.
 */
#include <gtest/gtest.h>

#include "record/LogPrinter.h"

namespace quorva {
namespace {

// The number is also the minute, so a larger one is a later transfer: Entry(2) starts at 09:02:00
// and its 130 seconds print as 2:10, with 2000 bytes and 20 lines.
TransferEntry Entry(int n, const char* machine) {
  TransferEntry entry;
  entry.start = QDateTime(QDate(2026, 12, 15), QTime(9, n, 0));
  entry.end = entry.start.addSecs(130);
  entry.machineNumber = n;
  entry.machineName = QString::fromLatin1(machine);
  entry.file = QStringLiteral("/cnc/O%1.nc").arg(n);
  entry.bytes = 1000 * n;
  entry.lines = 10 * n;
  entry.port = QStringLiteral("COM1 9600 7E1 XonXoff");
  return entry;
}

TEST(LogPrinterTest, TheLastTransfersOneToALineInColumns) {
  std::vector<TransferEntry> entries{Entry(1, "MILL1"), Entry(2, "LATHE"), Entry(3, "M3")};
  entries[2].result = TransferResult::kLostPort;
  entries[2].reason = QStringLiteral("the device\r\nwas removed");
  const QStringList lines = LogPrinter::Lines(entries, 2);
  ASSERT_EQ(lines.size(), 3) << "the header and the last two, oldest first";
  EXPECT_TRUE(lines[0].startsWith(u"start"));
  EXPECT_EQ(lines[1].toStdString(),
            "2026-12-15 09:02:00  2:10  2 LATHE  send        2000     20  COM1 9600 7E1 XonXoff  "
            "completed                          /cnc/O2.nc");
  EXPECT_TRUE(lines[2].contains(u"lost port: the device was removed  /cnc/O3.nc"))
      << lines[2].toStdString();
  // Asking for more than there is gives the three entries and the header; without entries even the
  // header is left out.
  EXPECT_EQ(LogPrinter::Lines(entries, 99).size(), 4);
  EXPECT_TRUE(LogPrinter::Lines({}, 5).isEmpty());

  EXPECT_EQ(LogPrinter::CountOf(QStringLiteral("5")), 5);
  for (const char* refused : {"0", "-1", "five", ""}) {
    EXPECT_FALSE(LogPrinter::CountOf(QString::fromLatin1(refused))) << refused;
  }
}

}  // namespace
}  // namespace quorva
