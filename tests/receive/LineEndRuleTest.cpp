#include <gtest/gtest.h>

#include <QString>
#include <vector>

#include "receive/LineEndRule.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// What the editor shows after the given chunks, and what it showed at the end of each chunk
// before the waiting text was put in (the receive inserts what waits at every chunk's end).
struct Received {
  QString editor;
  std::vector<QString> insertedWithinChunks;
};

Received Receive(bool forceCrLf, const std::vector<QByteArray>& chunks) {
  LineEndRule rule;
  rule.Restart(forceCrLf);
  Received received;
  QString pending;
  for (const QByteArray& chunk : chunks) {
    for (const char byte : chunk) {
      const CharacterOutcome outcome = rule.Next(static_cast<unsigned char>(byte));
      pending += outcome.lineEnd;
      if (outcome.insertPending) {
        received.editor += pending;
        pending.clear();
      }
      if (outcome.keep) pending += *outcome.keep;
    }
    received.insertedWithinChunks.push_back(received.editor);
    received.editor += pending;
    pending.clear();
  }
  return received;
}

struct LineEndCase {
  const char* name;
  bool forceCrLf;
  std::vector<QByteArray> chunks;
  const char* editor;
};

class LineEnds : public testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, ReachTheEditorAsTheRuleSays) {
  EXPECT_EQ(Receive(GetParam().forceCrLf, GetParam().chunks).editor,
            QString::fromLatin1(GetParam().editor));
}

INSTANTIATE_TEST_SUITE_P(
    Received, LineEnds,
    testing::Values(
        LineEndCase{"ForcedRunsOfCrAndLfBecomeOneCrLf", true, {"N10G0\r\n\r\nN20\n"}, "N10G0\r\nN20\r\n"},
        LineEndCase{"ForcedLoneCrAndLoneLf", true, {"N10\rN20\nN30\n\r"}, "N10\r\nN20\r\nN30\r\n"},
        LineEndCase{"ForcedRunAcrossTwoChunks", true, {"N10\r", "\nN20\r\n"}, "N10\r\nN20\r\n"},
        LineEndCase{"ForcedEmptyLinesDisappear", true, {"\r\n\r\n%\r\n\r\n"}, "\r\n%\r\n"},
        LineEndCase{"ForcedPercentLines", true, {"%\nO1\n%\n"}, "%\r\nO1\r\n%\r\n"},
        LineEndCase{"OffKeepsTheBytes", false, {"N10\rN20"}, "N10\rN20"},
        LineEndCase{"OffKeepsEmptyLines", false, {"N10\r\n\r\n", "N20\n"}, "N10\r\n\r\nN20\n"},
        LineEndCase{"NulAndHighBytesDropped", true, {QByteArray("%\0N1\x12\x14\xC8\xFF", 9)},
                    "%N1\x12\x14"}),
    [](const testing::TestParamInfo<LineEndCase>& info) { return info.param.name; });

// When text goes in decides what the operator sees while a long line arrives: with Force CR/LF
// a line goes in at its line end, without it at the first character after.
TEST(LineEnds, ALineGoesInAtItsEndOrAtTheCharacterAfter) {
  EXPECT_EQ(Receive(true, {"N10\r\nN2"}).insertedWithinChunks[0], "N10\r\n");
  EXPECT_EQ(Receive(false, {"N10\r\nN2"}).insertedWithinChunks[0], "N10\r\n");
  EXPECT_EQ(Receive(false, {"N10\r\n"}).insertedWithinChunks[0], "") << "not before the next line";
}

TEST(LineEnds, RestartForgetsALineEndOfTheReceiveBefore) {
  LineEndRule rule;
  rule.Restart(true);
  rule.Next('\r');
  rule.Restart(true);
  EXPECT_EQ(rule.Next('\n').lineEnd, QLatin1StringView("\r\n"));
}

}  // namespace
}  // namespace quorva
