#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <vector>

#include "support/QtPrinters.h"
#include "transmit/BlockRules.h"

namespace quorva {
namespace {

// Every block of a program as it goes onto the line with a CR LF block end, as the sender's loop
// walks it: from the start, each pass after the last character of the block before.
std::vector<QByteArray> Blocks(const QString& text, bool blockSpace = false) {
  std::vector<QByteArray> blocks;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const Block block = FindBlock(text, i);
    blocks.push_back(BlockBytes(text.mid(block.start, block.length), "\r\n", blockSpace));
    if (block.isLast) break;
    i = block.last;
  }
  return blocks;
}

struct SplitCase {
  const char* name;
  const char* text;
  std::vector<QByteArray> blocks;
};

class BlockSplitting : public testing::TestWithParam<SplitCase> {};

TEST_P(BlockSplitting, EachLineIsOneBlockWithTheBlockEnd) {
  EXPECT_EQ(Blocks(QString::fromLatin1(GetParam().text)), GetParam().blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, BlockSplitting,
    testing::Values(
        SplitCase{"CrLfLines", "N10 G0\r\nN20 X5\r\n", {"N10 G0\r\n", "N20 X5\r\n", "\r\n"}},
        SplitCase{"LoneCrAndLoneLf", "N10\rN20\nN30\r\n", {"N10\r\n", "N20\r\n", "N30\r\n", "\r\n"}},
        SplitCase{"RunsOfCrAndLfEndOneBlock", "N10\r\n\r\n\n\rN20\r\n", {"N10\r\n", "N20\r\n", "\r\n"}},
        SplitCase{"PercentLines", "%\r\nO1000\r\n%\r\n", {"%\r\n", "O1000\r\n", "%\r\n", "\r\n"}},
        SplitCase{"LeadingLfSendsAnEmptyFirstBlock", "\nN10\r\n", {"\r\n", "N10\r\n", "\r\n"}},
        SplitCase{"NoFinalLineEnd", "N10\r\nN20", {"N10\r\n", "N20\r\n"}},
        SplitCase{"OnlyLineEnds", "\r\n\r\n", {"\r\n", "\r\n"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(BlockSplitting, ABlockCoversItsLineAndTheWholeRunOfLineEndsAfterIt) {
  const QString text = QStringLiteral("N10\r\n\r\nN20");
  const Block first = FindBlock(text, 0);
  EXPECT_EQ(first.start, 0);
  EXPECT_EQ(first.length, 7) << "the text the buffer shows selected";
  EXPECT_EQ(first.last, 6);
  EXPECT_FALSE(first.isLast);
  const Block second = FindBlock(text, 7);
  EXPECT_EQ(second.length, 3);
  EXPECT_TRUE(second.isLast);
}

TEST(BlockSplitting, BlockSpaceFollowsTheBlockEnd) {
  EXPECT_EQ(Blocks(QStringLiteral("N10\r\n"), true),
            (std::vector<QByteArray>{QByteArray("N10\r\n\0\0", 7), QByteArray("\r\n\0\0", 4)}));
}

struct OkumaCase {
  const char* name;
  QByteArray block;
  QByteArray onTheLine;
};

class OkumaBlocks : public testing::TestWithParam<OkumaCase> {};

TEST_P(OkumaBlocks, LoseNulDc2AndDc4AndPadEveryPercent) {
  EXPECT_EQ(OkumaBlock(GetParam().block), GetParam().onTheLine);
}

const QByteArray kPadding(kOkumaPaddingNuls, '\0');

INSTANTIATE_TEST_SUITE_P(
    Okuma, OkumaBlocks,
    testing::Values(OkumaCase{"PlainBlock", "N10 G0\r\n", "N10 G0\r\n"},
                    OkumaCase{"BlockSpaceGoes", QByteArray("N10\r\n\0\0", 7), "N10\r\n"},
                    OkumaCase{"Dc2AndDc4Go", "\x12N10\x14\r\n", "N10\r\n"},
                    OkumaCase{"PercentIsPadded", "%\r\n", "%" + kPadding + "\r\n"},
                    OkumaCase{"EveryPercent", "%%\r\n", "%" + kPadding + "%" + kPadding + "\r\n"}),
    [](const testing::TestParamInfo<OkumaCase>& info) { return info.param.name; });

// What the block loop puts on the line for the two-line program of the worked example, block space
// on: each block's characters, CR LF and two NULs, and the empty last block; OKUMA drops the block
// space and pads every "%".
TEST(BlockLoopBytes, CountWhatTheBlocksPutOnTheLine) {
  const QString twoLines = QStringLiteral("N10 G0\r\nN20 X5\r\n");
  EXPECT_EQ(BlockLoopBytes(twoLines, "\r\n", true, false), 6 + 4 + 6 + 4 + 4);
  EXPECT_EQ(BlockLoopBytes(twoLines, "\r\n", true, true), 6 + 2 + 6 + 2 + 2);
  EXPECT_EQ(BlockLoopBytes(QStringLiteral("%\r\n\r\nN10"), "\r", false, true),
            1 + kOkumaPaddingNuls + 1 + 3 + 1);
}

}  // namespace
}  // namespace quorva
