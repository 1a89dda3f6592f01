/*
 * Checks the order of bytes, drains and waits that a program text turns into for a machine's
 * settings. A ProgramStream is built from the text and a machine record and hands out one step per
 * Next call until it returns nothing. Script flattens the steps into one readable byte string,
 * which the table of cases is compared with. The same cases then go through the block transmitter
 * of a TransmitRig, whose received bytes must match the stream's. The last test changes the text
 * halfway to pin down when a block is read.
 */
#include <gtest/gtest.h>

#include "transmit/ProgramStream.h"
#include "transmit/ProgramText.h"
#include "transmit/TransmitRig.h"

namespace quorva {
namespace {

QByteArray Nuls(int n) {
  return QByteArray(n, '\0');
}

// A send as one text: the bytes as they go out, and between them "{d}" for a drain, "{D}" for the
// drain before a block (with the waiting indicator) and "{w50}" for a wait of 50 ms.
QByteArray Script(ProgramStream& stream) {
  // Payload bytes and step marks share this string, so a program text with braces in it could be
  // mistaken for a mark; none of the cases has one.
  QByteArray script;
  while (const std::optional<SendStep> step = stream.Next()) {
    switch (step->kind) {
      // Only announces that a block is about to be cut, so it leaves no trace in the script.
      case SendStep::Kind::kBlockDue:
        break;
      case SendStep::Kind::kDrain:
        script += "{d}";
        break;
      case SendStep::Kind::kDrainBlock:
        script += "{D}";
        break;
      case SendStep::Kind::kWait:
        script += "{w" + QByteArray::number(step->ms) + "}";
        break;
      case SendStep::Kind::kWrite:
        script += step->bytes;
        break;
      case SendStep::Kind::kSpooledBody:
        script += "{spool}";
        break;
    }
  }
  return script;
}

MachineRecord Machine(const char* mode, const char* blockDelay, const char* blockSpace,
                      const char* blockEnd) {
  // Starts from a new machine's record, so the fields not set here keep the values NewMachine
  // gives them.
  MachineRecord machine = MachineRecord::NewMachine();
  machine[Field::MCMODE] = QString::fromLatin1(mode);
  machine[Field::MCBLKTIC] = QString::fromLatin1(blockDelay);
  machine[Field::MCBLKNUL] = QString::fromLatin1(blockSpace);
  machine[Field::MCEOB] = QString::fromLatin1(blockEnd);
  return machine;
}

struct StreamCase {
  const char* name;
  const char* mode;
  const char* blockDelay;  // MCBLKTIC
  const char* blockSpace;  // MCBLKNUL
  const char* blockEnd;    // MCEOB
  QString text;
  QByteArray script;
};

// GoogleTest finds this by argument lookup and prints the case's name when a test fails, instead
// of a dump of the struct's bytes.
void PrintTo(const StreamCase& c, std::ostream* out) {
  *out << c.name;
}

const QString kTwoLines = QStringLiteral("N10 G0\r\nN20 X5\r\n");
// The pad at delay "5": a drain, 5 x 10 = 50 ms of waiting, then 50 NULs. Standard and Fanuc send
// it at both ends, while Pullmax sends it in front only and closes with a drain and four line
// feeds.
const QByteArray kStandard5 = "{d}{w50}" + Nuls(50);
// Okuma's leader and trailer are plain bytes, with no drain or wait step in front of them,
// whatever the delay setting.
const QByteArray kOkumaLeader = Nuls(20) + "\x12" + Nuls(1);
const QByteArray kOkumaTrailer = Nuls(20) + "\x14" + Nuls(20);

class ProgramStreams : public testing::TestWithParam<StreamCase> {};

// The block wait is twice the pad wait: "5" gives 5 x 20 = 100 ms before each block, and "20" is
// held to 9, so 90 and 180 ms. "Fast" leaves the block wait out, while "0" keeps it as a step of 0
// ms. A text that ends with a line end gets one more, empty block; a text that stops in the middle
// of a line does not. With block space on, two NULs follow each block, but on Okuma 20 NULs follow
// just a lone "%".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStreams,
    testing::Values(
        // The worked example: two lines, MCBLKTIC "5", block space on, CR LF.
        StreamCase{"WorkedStandard", "STANDARD", "5", "ON", "CRLF", kTwoLines,
                   kStandard5 + "{D}{w100}N10 G0\r\n" + Nuls(2) + "{D}{w100}N20 X5\r\n" + Nuls(2) +
                       "{D}{w100}\r\n" + Nuls(2) + kStandard5},
        StreamCase{"WorkedFanuc", "FANUC", "5", "ON", "CRLF", kTwoLines,
                   kStandard5 + "{D}{w100}N10 G0\r\n" + Nuls(2) + "{D}{w100}N20 X5\r\n" + Nuls(2) +
                       "{D}{w100}\r\n" + Nuls(2) + kStandard5},
        StreamCase{"WorkedPullmax", "PULLMAX", "5", "ON", "CRLF", kTwoLines,
                   kStandard5 + "{D}{w100}N10 G0\r\n" + Nuls(2) + "{D}{w100}N20 X5\r\n" + Nuls(2) +
                       "{D}{w100}\r\n" + Nuls(2) + "{d}\n\n\n\n"},
        StreamCase{
            "WorkedOkuma", "OKUMA", "5", "ON", "CRLF", kTwoLines,
            kOkumaLeader + "{D}{w100}N10 G0\r\n{D}{w100}N20 X5\r\n{D}{w100}\r\n" + kOkumaTrailer},
        // Fast: no block delay, and the pads wait 0 ms.
        StreamCase{"FastWithoutBlockSpace", "STANDARD", "Fast", "OFF", "LF", kTwoLines,
                   "{d}{w0}" + Nuls(50) + "{D}N10 G0\n{D}N20 X5\n{D}\n{d}{w0}" + Nuls(50)},
        StreamCase{"DelayZeroStillWaits", "FANUC", "0", "OFF", "CR", QStringLiteral("N1\r\n"),
                   "{d}{w0}" + Nuls(50) + "{D}{w0}N1\r{D}{w0}\r{d}{w0}" + Nuls(50)},
        // A hand-edited delay is held to what the slowest setting, "9", gives.
        StreamCase{"DelaysAreCapped", "STANDARD", "20", "OFF", "CRLFLF", QStringLiteral("N1\r\n"),
                   "{d}{w90}" + Nuls(50) + "{D}{w180}N1\r\n\n{D}{w180}\r\n\n{d}{w90}" + Nuls(50)},
        StreamCase{"BlankLinesSendNothing", "STANDARD", "Fast", "OFF", "CRLF",
                   QStringLiteral("N10\r\n\r\n\r\nN20\r\n"),
                   "{d}{w0}" + Nuls(50) + "{D}N10\r\n{D}N20\r\n{D}\r\n{d}{w0}" + Nuls(50)},
        StreamCase{"ALastLineWithoutLineEnd", "STANDARD", "Fast", "OFF", "CRLF",
                   QStringLiteral("N10\r\nN20"),
                   "{d}{w0}" + Nuls(50) + "{D}N10\r\n{D}N20\r\n{d}{w0}" + Nuls(50)},
        StreamCase{"ALeadingLineFeedSendsAnEmptyBlock", "STANDARD", "Fast", "OFF", "CRLF",
                   QStringLiteral("\nN10\n"),
                   "{d}{w0}" + Nuls(50) + "{D}\r\n{D}N10\r\n{D}\r\n{d}{w0}" + Nuls(50)},
        StreamCase{"PercentLinesOnOkuma", "OKUMA", "Fast", "ON", "CRLF",
                   QStringLiteral("%\r\nN10\r\n%\r\n"),
                   kOkumaLeader + "{D}%" + Nuls(20) + "\r\n{D}N10\r\n{D}%" + Nuls(20) +
                       "\r\n{D}\r\n" + kOkumaTrailer},
        StreamCase{"PercentLinesElsewhereAreText", "STANDARD", "Fast", "OFF", "CRLF",
                   QStringLiteral("%\r\nN10\r\n%"),
                   "{d}{w0}" + Nuls(50) + "{D}%\r\n{D}N10\r\n{D}%\r\n{d}{w0}" + Nuls(50)},
        StreamCase{"OkumaDropsControlCodesFromBlocks", "OKUMA", "Fast", "OFF", "CRLF",
                   QString::fromLatin1(QByteArray("N1\x12\x14\0X\r\n", 8)),
                   kOkumaLeader + "{D}N1X\r\n{D}\r\n" + kOkumaTrailer},
        StreamCase{"AnEmptyTextSendsNothing", "STANDARD", "5", "ON", "CRLF", QString(), ""},
        StreamCase{"ASpooledBufferLeavesItsBodyToTheFile", "PULLMAX", "Fast", "OFF", "CRLF",
                   kSpoolHeader + QStringLiteral("N10\r\n"),
                   "{d}{w0}" + Nuls(50) + "{spool}{d}\n\n\n\n"}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

TEST_P(ProgramStreams, GiveTheBytesAndWaitsOfTheSend) {
  const StreamCase& c = GetParam();
  ProgramStream stream(c.text, Machine(c.mode, c.blockDelay, c.blockSpace, c.blockEnd));
  EXPECT_EQ(Script(stream), c.script);
}

// The window's block transmitter puts exactly the stream's bytes on the line, and the time left
// counts exactly them.
TEST_P(ProgramStreams, TheBlockTransmitterSendsExactlyTheStream) {
  const StreamCase& c = GetParam();
  // GTEST_SKIP returns from the test, so no rig is set up for a buffer whose body the stream
  // itself does not carry.
  if (IsSpoolBuffer(c.text)) GTEST_SKIP() << "the spooled body comes from a file";
  testing_support::TransmitRig rig("19200 8N1", {{Field::MCMODE, c.mode},
                                                 {Field::MCBLKTIC, c.blockDelay},
                                                 {Field::MCBLKNUL, c.blockSpace},
                                                 {Field::MCEOB, c.blockEnd}});
  rig.SetProgram(c.text);
  rig.blocks.SendBuffer(1);
  // Built from the rig's own record, not from Machine above, so both sides work with the same
  // settings, including those the case leaves alone.
  ProgramStream stream(c.text, rig.machines.Machine(1));
  QByteArray bytes;
  while (const std::optional<SendStep> step = stream.Next()) bytes += step->bytes;
  EXPECT_EQ(rig.Received(), bytes);
  // The total is compared only where there is something to send.
  if (!c.text.isEmpty()) {
    EXPECT_EQ(stream.TotalBytes(), bytes.size());
  }
}

// A sender takes the steps one at a time, whenever it likes: a block is cut from the text only
// when it is due, so an edit made before it counts, and the body still ends where the first text
// ended.
TEST(ProgramStream, AnEditBeforeABlockIsDueIsReadAndTheEndStays) {
  ProgramStream stream(QStringLiteral("N10\r\nN20\r\n"),
                       Machine("STANDARD", "Fast", "OFF", "CRLF"));
  QByteArray bytes;
  int blocksDue = 0;
  while (const std::optional<SendStep> step = stream.Next()) {
    // The counter goes up only on a block step, thanks to the short circuit. At the second one N10
    // has already been cut, and the block at offset 5 has not.
    if (step->kind == SendStep::Kind::kBlockDue && ++blocksDue == 2) {
      stream.ReplaceText(QStringLiteral("N10\r\nN21\r\nN30\r\nN40\r\n"));
    }
    bytes += step->bytes;
  }
  // The first text is 10 characters long, so the body ends with the block that starts at offset
  // 10. That would have been the empty closing block; after the edit it reads N30. N40 starts at
  // 15, past the end, and is not sent.
  EXPECT_EQ(bytes, Nuls(50) + "N10\r\nN21\r\nN30\r\n" + Nuls(50));
}

}  // namespace
}  // namespace quorva
