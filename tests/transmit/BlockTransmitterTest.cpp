#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "transmit/TransmitRig.h"

namespace quorva {
namespace {

using testing_support::TransmitRig;

const QString kTwoBlocks = QStringLiteral("N10 G0\r\nN20 X5\r\n");

QByteArray Nuls(int n) {
  return QByteArray(n, '\0');
}

// The moments (seconds) at which each of the given bytes of the stream arrived at the CNC.
double ArrivalOf(const sim::VirtualCnc& cnc, std::size_t index) {
  return sim::ToSeconds(cnc.Received().at(index).at);
}

TEST(SendBuffer, WorkedStreamsOfEveryNcMode) {
  const QByteArray block1 = "N10 G0\r\n" + Nuls(2);
  const QByteArray block2 = "N20 X5\r\n" + Nuls(2);
  const QByteArray lastBlock = "\r\n" + Nuls(2);
  const struct {
    const char* mode;
    QByteArray stream;
  } cases[] = {
      {"STANDARD", Nuls(50) + block1 + block2 + lastBlock + Nuls(50)},
      {"FANUC", Nuls(50) + block1 + block2 + lastBlock + Nuls(50)},
      {"PULLMAX", Nuls(50) + block1 + block2 + lastBlock + "\n\n\n\n"},
      {"OKUMA",
       Nuls(20) + "\x12" + Nuls(1) + "N10 G0\r\nN20 X5\r\n\r\n" + Nuls(20) + "\x14" + Nuls(20)},
  };
  for (const auto& c : cases) {
    TransmitRig rig("9600 7E1", {{Field::MCMODE, c.mode}, {Field::MCBLKNUL, "ON"}});
    rig.SetProgram(kTwoBlocks);
    rig.blocks.SendBuffer(1);
    EXPECT_EQ(rig.Received(), c.stream) << c.mode;
    EXPECT_EQ(rig.view.percent.text, "100%") << c.mode;
    EXPECT_EQ(rig.view.progress.value, rig.view.progress.maximum) << c.mode;
  }
}

// At 9600 7E1 a character takes 10/9600 s; a byte arrives (its stop bit sampled) 9.5 bits after
// it starts. Each gap between the last byte of one group and the first of the next is the wait
// that came between, plus that half character and a millisecond at most for the drain to notice.
TEST(SendBuffer, PadAndBlockDelaysComeAfterTheLineHasDrained) {
  TransmitRig rig("9600 7E1", {{Field::MCBLKTIC, "5"}, {Field::MCBLKNUL, "ON"}});
  rig.SetProgram(kTwoBlocks);
  rig.blocks.SendBuffer(1);
  const sim::VirtualCnc& cnc = rig.Cnc();
  const double character = 10.0 / 9600;
  const auto gap = [&](std::size_t first) {
    return ArrivalOf(cnc, first) - ArrivalOf(cnc, first - 1);
  };
  const std::size_t block1 = 50, block2 = 60, last = 70, trailer = 74;
  EXPECT_NEAR(ArrivalOf(cnc, 0), 0.050 + 0.95 * character, 0.0011) << "pad delay before the leader";
  for (const std::size_t start : {block1, block2, last}) {
    EXPECT_GE(gap(start), 0.100 + character) << start;
    EXPECT_LE(gap(start), 0.100 + character + 0.0011) << start;
  }
  EXPECT_GE(gap(trailer), 0.050 + character);
  EXPECT_LE(gap(trailer), 0.050 + character + 0.0011);
  // Inside a block the characters follow each other without a pause.
  EXPECT_NEAR(ArrivalOf(cnc, block1 + 1) - ArrivalOf(cnc, block1), character, 1e-9);
}

class OverAUsbAdapter : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Rates, OverAUsbAdapter,
                         testing::Values("1200 8N1", "9600 8N1", "115200 8N1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string("At") + info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// Through the program's own serial component over an adapter whose 256-byte transmit buffer its
// driver does not count: the drain before each delay lasts until the last stop bit has left the
// adapter. Measured on the wire, from the last stop bit of one block to the first start bit of
// the next (the arrivals are a whole character apart when nothing comes between).
TEST_P(OverAUsbAdapter, BlockAndPadDelaysRunFromTheLastStopBitOnTheWire) {
  TransmitRig rig(GetParam(), {{Field::MCBLKTIC, "5"}}, TransmitRig::OverAdapter{256});
  ASSERT_TRUE(rig.Port().IsOpen()) << rig.Port().LastError().toStdString();
  rig.SetProgram("N10 G01 X100 Y200\r\nN20 G01 X0\r\nN30 M30\r\n");
  rig.blocks.SendBuffer(1);
  ASSERT_EQ(rig.Received(),
            Nuls(50) + "N10 G01 X100 Y200\r\nN20 G01 X0\r\nN30 M30\r\n\r\n" + Nuls(50));
  const sim::VirtualCnc& cnc = rig.Cnc();
  const double character = sim::ToSeconds(sim::Framing::Of(GetParam()).FrameTicks());
  const auto silence = [&](std::size_t first) {
    return ArrivalOf(cnc, first) - ArrivalOf(cnc, first - 1) - character;
  };
  for (const std::size_t block : {50, 69, 81, 90})
    EXPECT_NEAR(silence(block), 0.100, 0.002) << block;
  EXPECT_NEAR(silence(92), 0.050, 0.002) << "pad delay before the trailer";
  // Where one character takes longer than the 2 ms the component may run ahead of the line, the
  // next is handed over once the line is idle, at the component's next poll.
  EXPECT_LE(silence(51), 0.001 + 1e-9) << "within a block";
}

// The block and pad delays hold the window without yielding: a hand-edited MCBLKTIC gets no more
// than "9" gives (180 ms and 90 ms), and a negative one none at all.
TEST(SendBuffer, DelaysStayWithinWhatTheSetupDialogOffers) {
  const struct {
    const char* blockDelay;
    double padMs;
    double blockMs;
  } cases[] = {
      {"9", 90, 180}, {"100000", 90, 180}, {"9.9", 90, 180}, {"1e300", 90, 180},
      {"-5", 0, 0},   {"-1e300", 0, 0},    {"0.5", 5, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blockDelay);
    TransmitRig rig("9600 7E1", {{Field::MCBLKTIC, c.blockDelay}});
    rig.SetProgram(kTwoBlocks);
    rig.blocks.SendBuffer(1);
    ASSERT_EQ(rig.Received(), Nuls(50) + "N10 G0\r\nN20 X5\r\n\r\n" + Nuls(50));
    const sim::VirtualCnc& cnc = rig.Cnc();
    const double character = 10.0 / 9600;
    const auto gap = [&](std::size_t first) {
      return ArrivalOf(cnc, first) - ArrivalOf(cnc, first - 1);
    };
    EXPECT_NEAR(ArrivalOf(cnc, 0), c.padMs / 1000 + 0.95 * character, 0.0011) << "leader";
    for (const std::size_t block : {50, 58, 66}) {
      EXPECT_GE(gap(block), c.blockMs / 1000 + character) << block;
      EXPECT_LE(gap(block), c.blockMs / 1000 + character + 0.0011) << block;
    }
    EXPECT_GE(gap(68), c.padMs / 1000 + character) << "trailer";
    EXPECT_LE(gap(68), c.padMs / 1000 + character + 0.0011) << "trailer";
  }
}

// Stop takes effect at the next stop check after the delay under way, whatever the setting says.
TEST(SendBuffer, StopEndsATransferWithAnOutOfRangeBlockDelayPromptly) {
  TransmitRig rig("9600 7E1", {{Field::MCBLKTIC, "100000"}});
  QString program;
  for (int n = 1; n <= 100; ++n) program += QStringLiteral("N%1\r\n").arg(n * 10);
  rig.SetProgram(program);
  rig.transfer.ShowTransferControls(true);
  rig.After(500, [&] { rig.transfer.StopTransfer(); });
  rig.blocks.SendBuffer(1);
  // One block delay, one block on the line, and the half second FinishTransfer lets pass.
  EXPECT_LT(rig.Seconds(), 0.5 + 0.180 + 0.010 + 0.500 + 0.005);
  EXPECT_FALSE(rig.Received().contains("N100\r\n"));
  EXPECT_FALSE(rig.transfer.TxStopRequested());
}

TEST(SendBuffer, FastHasNoBlockDelayAndNoPadDelay) {
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}});
  rig.SetProgram(kTwoBlocks);
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.Received(), Nuls(50) + "N10 G0\r\nN20 X5\r\n\r\n" + Nuls(50));
  const sim::VirtualCnc& cnc = rig.Cnc();
  EXPECT_LT(ArrivalOf(cnc, 0), 0.0011);
  EXPECT_LT(ArrivalOf(cnc, 50) - ArrivalOf(cnc, 49), 0.0011 + 10.0 / 115200) << "only the drain";
}

TEST(SendBuffer, BlocksOfUnusualTexts) {
  const struct {
    const char* name;
    const char* mode;
    const char* blockEnd;
    QString text;
    QByteArray body;  // what comes between the leader and the trailer
  } cases[] = {
      {"blank lines are not sent", "STANDARD", "CRLF", "N10\r\n\r\n\r\nN20\r\n",
       "N10\r\nN20\r\n\r\n"},
      {"a leading LF sends an empty block", "STANDARD", "CRLF", "\nN10\nN20\n",
       "\r\nN10\r\nN20\r\n\r\n"},
      {"no final line end", "STANDARD", "CRLF", "N10\r\nN20", "N10\r\nN20\r\n"},
      {"lone CR and LF end lines", "STANDARD", "LF", "N10\rN20\nN30", "N10\nN20\nN30\n"},
      {"block end CR LF LF", "STANDARD", "CRLFLF", "N10\r\n", "N10\r\n\n\r\n\n"},
      {"every % gets the Okuma padding", "OKUMA", "CRLF", "%\r\nN10\r\n%\r\n",
       "%" + Nuls(20) + "\r\nN10\r\n%" + Nuls(20) + "\r\n\r\n"},
      {"Okuma drops NUL, DC2 and DC4 from blocks", "OKUMA", "CRLF",
       QString::fromLatin1(QByteArray("N1\x12\x14\0X\r\n", 8)), "N1X\r\n\r\n"},
  };
  for (const auto& c : cases) {
    TransmitRig rig("19200 8N1",
                    {{Field::MCMODE, c.mode}, {Field::MCEOB, c.blockEnd}, {Field::MCBLKTIC, "0"}});
    rig.SetProgram(c.text);
    rig.blocks.SendBuffer(1);
    const bool okuma = QByteArray(c.mode) == "OKUMA";
    const QByteArray leader = okuma ? Nuls(20) + "\x12" + Nuls(1) : Nuls(50);
    const QByteArray trailer = okuma ? Nuls(20) + "\x14" + Nuls(20) : Nuls(50);
    EXPECT_EQ(rig.Received(), leader + c.body + trailer) << c.name;
  }
}

TEST(SendBuffer, BlockSpaceOnOkumaIsRemovedWithTheOtherControlCodes) {
  TransmitRig rig("19200 8N1", {{Field::MCMODE, "OKUMA"}, {Field::MCBLKNUL, "ON"}});
  rig.SetProgram("N10\r\n");
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.Received(),
            Nuls(20) + "\x12" + Nuls(1) + "N10\r\n\r\n" + Nuls(20) + "\x14" + Nuls(20));
}

TEST(SendBuffer, AnEmptyBufferSendsNothing) {
  TransmitRig rig;
  rig.SetProgram("");
  rig.blocks.SendBuffer(1);
  rig.bench.RunFor(100);
  EXPECT_TRUE(rig.Received().isEmpty());
  EXPECT_FALSE(rig.view.progress.visible);
}

TEST(SendBuffer, TheLastBlockSentStaysSelectedAndProgressFollowsThePosition) {
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}});
  rig.SetProgram(kTwoBlocks);
  QStringList percents;
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.programs.Program(1).MarkStart(), 16);
  EXPECT_EQ(rig.programs.Program(1).MarkLength(), 0);
  EXPECT_TRUE(rig.view.percent.history.contains("44%"));  // 7 of 16 characters
  EXPECT_TRUE(rig.view.percent.history.contains("94%"));  // 15 of 16
}

// Pause is looked at before each block: the block the sender is already busy with (waiting for
// the line to drain) still goes out whole, the next waits for Resume.
TEST(SendBuffer, PauseFinishesTheBlockAndHoldsTheNext) {
  TransmitRig rig("1200 7E1", {{Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10 G01 X100 Y200\r\nN20\r\nN30\r\n");
  // The leader takes 50 x 8.3 ms; the first block is on the line from 0.42 s to 0.58 s.
  rig.After(500, [&] { rig.Pause(true); });
  rig.After(3600, [&] {
    EXPECT_EQ(rig.Received(), Nuls(50) + "N10 G01 X100 Y200\r\nN20\r\n");
    rig.Pause(false);
  });
  rig.blocks.SendBuffer(1);
  EXPECT_EQ(rig.Received(), Nuls(50) + "N10 G01 X100 Y200\r\nN20\r\nN30\r\n\r\n" + Nuls(50));
  EXPECT_GE(sim::ToSeconds(rig.Cnc().Received().at(50 + 24).at), 3.6) << "N30 waited for Resume";
}

TEST(SendBuffer, TextEditedDuringAPauseEndsAtTheFirstEndPosition) {
  TransmitRig rig("115200 8N1", {{Field::MCBLKTIC, "Fast"}});
  rig.SetProgram("N10\r\nN20\r\n");
  rig.Pause(true);
  rig.After(10, [&] {
    rig.programs.Program(1).SetText("N10\r\nN20\r\nN30\r\nN40\r\n");
    rig.Pause(false);
  });
  rig.blocks.SendBuffer(1);
  // The loop runs to position 10 of the old text: N10, N20 and the block from there (N30).
  EXPECT_EQ(rig.Received(), Nuls(50) + "N10\r\nN20\r\nN30\r\n" + Nuls(50));
}

// At 1200 bit/s the 50 NULs of the leader take 0.42 s to go out and the first block follows.
TEST(SendBuffer, StopEndsWithoutTrailer) {
  const struct {
    const char* name;
    int afterMs;
    QByteArray start;
    QByteArray never;
  } cases[] = {
      {"while the leader is queued", 0, Nuls(1), "N"},
      {"while the line drains the leader", 200, Nuls(10), "N"},
      {"during the block loop", 480, Nuls(50) + "N10 G0\r\n", "N20"},
  };
  for (const auto& c : cases) {
    TransmitRig rig("1200 7E1", {{Field::MCBLKTIC, "0"}});
    rig.SetProgram("N10 G0\r\nN20 X5\r\nN30\r\n");
    rig.transfer.ShowTransferControls(true);
    rig.After(c.afterMs, [&] { rig.transfer.StopTransfer(); });
    rig.blocks.SendBuffer(1);
    rig.bench.RunFor(1000);
    const QByteArray received = rig.Received();
    EXPECT_TRUE(received.startsWith(c.start)) << c.name << ": " << received.size();
    EXPECT_FALSE(received.contains(c.never)) << c.name;
    EXPECT_LT(received.size(), 70) << c.name << ": the queue is thrown away, no trailer";
    EXPECT_EQ(rig.view.percent.text, "0%") << c.name;
    EXPECT_FALSE(rig.transfer.TxStopRequested()) << c.name;
    EXPECT_TRUE(rig.Port().IsOpen()) << c.name;
    EXPECT_EQ(rig.Port().DataBitsCode(), serial_code::kDataBits7) << c.name << ": settings kept";
  }
}

}  // namespace
}  // namespace quorva
