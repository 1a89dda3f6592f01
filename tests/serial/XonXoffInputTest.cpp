/*
 * Checks how TakeXonXoff parts flow control from data: the data bytes of a read are appended to a
 * buffer, Xon and Xoff are left out of it, and the returned hold state goes into the next call. A
 * table runs sequences of reads with DC1 and DC3, and a separate test passes other characters.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <vector>

#include "serial/XonXoffInput.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

struct ReadsCase {
  const char* name;
  std::vector<QByteArray> reads;  // what each read of the driver brought, in order
  bool heldBefore;
  QByteArray kept;
  // One entry per read: a different count fails the vector comparison.
  std::vector<bool> heldAfterEach;
};

class XonXoffInput : public testing::TestWithParam<ReadsCase> {};

TEST_P(XonXoffInput, KeepsTheDataAndHoldsAsTheLastControlCharacterSays) {
  const ReadsCase& c = GetParam();
  QByteArray kept;
  bool held = c.heldBefore;
  std::vector<bool> heldAfterEach;
  for (const QByteArray& read : c.reads) {
    // Both held and kept carry over between reads: "AB" Xoff, "CD", Xon "E" gives true, true,
    // false and "ABCDE".
    held = TakeXonXoff(read, kXon, kXoff, held, kept);
    heldAfterEach.push_back(held);
  }
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(heldAfterEach, c.heldAfterEach);
}

// In the last case 0x91 and 0x93 are Xon and Xoff with the top bit set, so comparing only seven
// bits would lose them. Its length is given because the literal starts with a NUL.
INSTANTIATE_TEST_SUITE_P(
    Reads, XonXoffInput,
    testing::Values(
        ReadsCase{"PlainDataKeepsTheState", {"N10\r\n"}, false, "N10\r\n", {false}},
        ReadsCase{"PlainDataKeepsAHold", {"%"}, true, "%", {true}},
        ReadsCase{"XoffInTheMiddleHolds", {QByteArray("N1") + kXoff + "0"}, false, "N10", {true}},
        ReadsCase{"XoffThenXonInOneReadReleases",
                  {QByteArray(1, kXoff) + "A" + kXon}, false, "A", {false}},
        ReadsCase{"XonThenXoffInOneReadHolds",
                  {QByteArray(1, kXon) + kXoff}, true, "", {true}},
        // A control's Xoff and Xon land in different reads as often as not.
        ReadsCase{"XoffAndXonSplitAcrossReads",
                  {QByteArray("AB") + kXoff, "CD", QByteArray(1, kXon) + "E"}, false, "ABCDE",
                  {true, true, false}},
        ReadsCase{"RepeatedXoffsStayHeld",
                  {QByteArray(2, kXoff), QByteArray(1, kXoff)}, false, "", {true, true}},
        ReadsCase{"EmptyReadChangesNothing", {QByteArray()}, true, "", {true}},
        ReadsCase{"NulsAndHighBytesAreData",
                  {QByteArray("\x00\xff\x91\x93", 4)}, false, QByteArray("\x00\xff\x91\x93", 4),
                  {false}}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return info.param.name; });

TEST(XonXoffInputCharacters, TheMachinesOwnCharactersAreTheOnesTaken) {
  QByteArray kept;
  // A machine set up with DC2 for Xon and DC4 for Xoff: DC1 and DC3 are plain data then.
  const bool held = TakeXonXoff(QByteArray("\x11\x13\x14", 3), 0x12, 0x14, false, kept);
  // The hold started false, so only the closing 0x14 can have set it.
  EXPECT_TRUE(held);
  EXPECT_EQ(kept, QByteArray("\x11\x13", 2));
}

}  // namespace
}  // namespace quorva
