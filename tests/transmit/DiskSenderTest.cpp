/*
 * Sends programs from files on disk through a simulated serial line and compares what the virtual
 * CNC received, byte for byte, with the expected stream. Text files go through SendBuffer after
 * Spool has put the buffer into its read-only, file-backed state; binary files go through
 * SendBinaryFile. The send calls return only when the transfer is over, so pauses, stops and
 * checks during it are scheduled with After, or a ticker is started, beforehand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "transmit/ProgramText.h"
#include "transmit/TransmitRig.h"

namespace quorva {
namespace {

using testing_support::TransmitRig;

QByteArray Nuls(int n) {
  return QByteArray(n, '\0');
}

class DiskSenderTest : public testing::Test {
 protected:
  // The directory goes with the fixture, and gtest builds a new fixture for each test, so no file
  // is left for the next one.
  QTemporaryDir dir;

  // The name is fixed, so a second call in one test replaces the first file. The QFile closes on
  // return, which flushes the bytes before the sender opens the path.
  QString WriteFile(const QByteArray& bytes) const {
    const QString path = QDir(dir.path()).filePath("big.nc");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // The buffer as loading leaves it for a file too large to hold.
  static void Spool(TransmitRig& rig, const QString& path) {
    rig.programs.Program(1).SetText(kSpoolHeader + "N1\r\n");
    rig.programs.Program(1).SetReadOnly(true);
    rig.programs.Program(1).SetFilePath(path);
  }
};

// The file has 19 bytes, but with CR LF after each of its three blocks 21 go out, so a plain count
// would pass 100% before the end.
TEST_F(DiskSenderTest, LfOnlyLinesGoOutWithTheMachinesBlockEndAndStayAt99Percent) {
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}, {Field::MCEOB, "CRLF"}});
  Spool(rig, WriteFile("N10 G0\nN20 X5\n\nN30\n"));
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.Received(), Nuls(50) + "N10 G0\r\nN20 X5\r\nN30\r\n" + Nuls(50));
  // The last entry is the 100% set on completion; only the values before it are held to 99%.
  QStringList beforeEnd = rig.view.percent.history;
  beforeEnd.removeLast();
  EXPECT_TRUE(beforeEnd.contains("99%"));
  EXPECT_FALSE(beforeEnd.contains("100%")) << "the block ends take the count past the file size";
  EXPECT_EQ(rig.view.percent.text, "100%");
}

// The leading line end sends an empty block, the blank line in the middle sends nothing, and N20
// gets the block end it lacks in the file.
TEST_F(DiskSenderTest, ALineWithoutLineEndAndAFileStartingWithOne) {
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}, {Field::MCEOB, "LF"}});
  Spool(rig, WriteFile("\r\nN10\r\n\r\nN20"));
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.Received(), Nuls(50) + "\nN10\nN20\n" + Nuls(50));
}

TEST_F(DiskSenderTest, TheBufferShowsTheLinesSentAndStartsAgainEveryThousand) {
  QByteArray file;
  for (int n = 1; n <= 2500; ++n) file += "N" + QByteArray::number(n) + "\r\n";
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}});
  Spool(rig, WriteFile(file));
  rig.blocks.SendBuffer(1);
  const QString shown = rig.programs.Program(1).Text();
  ASSERT_TRUE(shown.startsWith(kSpoolHeader));
  const QStringList lines = shown.mid(kSpoolHeader.size()).split("\r\n", Qt::SkipEmptyParts);
  // The display starts afresh at N2000, so it holds N2000 to N2500, both included: 501 lines.
  ASSERT_EQ(lines.size(), 501);
  EXPECT_EQ(lines.first(), "N2000");
  EXPECT_EQ(lines.last(), "N2500");
  EXPECT_EQ(rig.Received().size(), 50 + file.size() + 50);
}

TEST_F(DiskSenderTest, StopWhileSpoolingEndsTheTrailerAtItsFirstCheck) {
  QByteArray file;
  for (int n = 1; n <= 200; ++n) file += "N" + QByteArray::number(n) + " G01 X10\r\n";
  TransmitRig rig("9600 8N1", {{Field::MCBLKTIC, "0"}, {Field::MCMODE, "OKUMA"}});
  Spool(rig, WriteFile(file));
  rig.transfer.ShowTransferControls(true);
  // At 960 characters a second about 290 have gone out by now, of a file that needs nearly three
  // seconds, so the stop falls well inside it.
  rig.After(300, [&] { rig.transfer.StopTransfer(); });
  rig.blocks.SendBuffer(1);
  // Gives anything still queued time to arrive, so that the checks below would see it.
  rig.bench.RunFor(1000);
  const QByteArray received = rig.Received();
  EXPECT_FALSE(received.contains("N200 ")) << "stopped";
  EXPECT_FALSE(received.contains('\x14')) << "no Okuma trailer after the stop";
  EXPECT_EQ(rig.view.percent.text, "0%");
}

// A drip-feeding control with a 256-byte buffer, pacing the PC by Xoff: one that reads at the
// line's own speed, and one slower, which must hold the PC again and again (200 KB: 208 s and
// 333 s of line time).
TEST_F(DiskSenderTest, DripFeedingAControlWithASmallBufferLosesNothing) {
  // Numbered lines are all different, so one lost, doubled or out of place shows in the
  // comparison.
  QByteArray program;
  for (int n = 1; program.size() < 200'000; ++n) {
    program +=
        "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 997) + ".5 Y-2.25\r\n";
  }
  const QString path = WriteFile(program);
  for (const int readsPerSecond : {960, 600}) {
    TransmitRig rig("9600 7E1", {{Field::MCBLKTIC, "Fast"}, {Field::MCFLOW, "1"}});
    rig.Cnc().Buffer(256, 200, 50).ReadsAt(readsPerSecond).PacesBy(sim::CncPacing::kXonXoff);
    Spool(rig, path);
    rig.blocks.SendBuffer(1);
    EXPECT_EQ(rig.Cnc().KeptBytes(), Nuls(50) + program + Nuls(50)) << readsPerSecond;
    EXPECT_EQ(rig.Cnc().Overruns(), 0) << readsPerSecond;
    // A 7E1 character takes 10 bits, so 9600 bit/s brings 960 a second. Reading 600 leaves 360 a
    // second to pile up, which the small buffer survives only through repeated Xoffs; at 960 no
    // number of them is required.
    if (readsPerSecond < 960) {
      EXPECT_GT(rig.Cnc().XoffsSent(), 100);
    }
  }
}

TEST_F(DiskSenderTest, BinaryFilesGoOutUnchangedInChunksOfFifty) {
  QByteArray bytes;
  for (int n = 0; n < 120; ++n) bytes += static_cast<char>(n * 37 + 200);
  // NUL, LF, CR, Xon and Xoff are the values that text handling or flow control would change or
  // swallow. The length is given because the literal starts with a NUL.
  bytes.replace(0, 5, QByteArray("\x00\x0A\x0D\x11\x13", 5));
  TransmitRig rig("9600 8N1");
  const QString path = WriteFile(bytes);
  rig.programs.Program(1).SetFilePath(path);
  qint64 listed = 0;
  QString listing("\t");
  AppendHexListing(listing, bytes, listed);
  rig.programs.Program(1).SetText(listing);
  rig.programs.Program(1).SetReadOnly(true);
  // Watch the port's queue and the caret as the sender goes.
  int highest = 0;
  // Records a position only when a tick finds it changed, so one that is left again within the
  // same millisecond is missing.
  std::vector<qsizetype> carets;
  auto watch = rig.bench.Clock().CreateTicker(1, [&] {
    highest = std::max(highest, rig.Port().OutCount());
    if (carets.empty() || carets.back() != rig.programs.Program(1).MarkStart()) {
      carets.push_back(rig.programs.Program(1).MarkStart());
    }
  });
  watch->SetEnabled(true);

  rig.disk.SendBinaryFile(1);

  EXPECT_EQ(rig.Received(), bytes);
  EXPECT_LE(highest, 1101);
  // Three chunks, 50, 50 and 20 bytes, move the caret to 150, 300 and 180, then to the end;
  // each chunk moves it before waiting for the one before to drain, so 150 is passed at once.
  EXPECT_EQ(carets, (std::vector<qsizetype>{300, 180, listing.size()}));
  EXPECT_EQ(rig.view.percent.text, "100%");
  EXPECT_TRUE(rig.view.percent.history.contains("83%")) << "100 of 120 bytes before the last chunk";
}

TEST_F(DiskSenderTest, BinaryPercentageNeverPassesAHundredBeforeTheEnd) {
  TransmitRig rig("115200 8N1");
  // Shorter than one chunk of fifty: counting a full chunk would show 250%.
  const QByteArray bytes(20, '\xC0');
  rig.programs.Program(1).SetFilePath(WriteFile(bytes));
  rig.programs.Program(1).SetText("\tC0\tC0\t");
  rig.disk.SendBinaryFile(1);
  QStringList shown = rig.view.percent.history;
  shown.removeLast();
  for (const QString& p : shown) EXPECT_LE(p.chopped(1).toInt(), 100) << p.toStdString();
  EXPECT_EQ(rig.Received(), bytes);
}

TEST_F(DiskSenderTest, PauseHoldsABinaryTransferBetweenChunks) {
  TransmitRig rig("9600 8N1");
  const QByteArray bytes(150, '\xC0');
  rig.programs.Program(1).SetFilePath(WriteFile(bytes));
  rig.programs.Program(1).SetText("\tC0\t");
  // The first chunk takes about 52 ms on the line, so the pause comes while it is still going out.
  // All 150 bytes would need only 156 ms, so finding 50 after two seconds shows that the sender
  // was held.
  rig.After(30, [&] { rig.Pause(true); });
  rig.After(2000, [&] {
    EXPECT_EQ(rig.Received().size(), 50) << "the first chunk went out, then the pause held";
    rig.Pause(false);
  });
  rig.disk.SendBinaryFile(1);
  EXPECT_EQ(rig.Received(), bytes);
}

TEST_F(DiskSenderTest, AFileGoneBeforeSendingIsReported) {
  TransmitRig rig("9600 8N1");
  Spool(rig, QDir(dir.path()).filePath("gone.nc"));
  rig.send.Send(1);
  // An assertion that ends the test here, because the next line indexes the first dialog.
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_TRUE(rig.dialogs.shown[0].text.contains("gone.nc"));
  // The failed start must also leave the sender idle, with the stop control hidden again.
  EXPECT_FALSE(rig.view.stop.visible);
  EXPECT_FALSE(rig.send.IsSending());
}

}  // namespace
}  // namespace quorva
