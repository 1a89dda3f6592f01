#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/TextNumbers.h"

namespace quorva {
namespace {

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfATextOnly) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"12", 12},    {"12.6", 12.6}, {"  7", 7}, {"09600", 9600}, {"5x", 5},
      {"-3", -3},    {"abc", 0},     {"", 0},    {"NOINIVAL", 0}, {"1e3", 1000},
      {"2.5e", 2.5}, {".5", 0.5},    {"+4", 4},  {"-", 0},        {"x12", 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text)), c.value) << c.text;
  }
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(12.5), 12);
  EXPECT_EQ(RoundHalfEven(13.5), 14);
  EXPECT_EQ(RoundHalfEven(12.6), 13);
  EXPECT_EQ(RoundHalfEven(-2.5), -2);
  EXPECT_EQ(RoundHalfEven(0.4), 0);
}

// Hand-edited settings can hold any number; converting one beyond the range must not be
// undefined, it takes the nearest end.
TEST(RoundHalfEven, NumbersBeyondTheRangeTakeItsNearestEnd) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  const struct {
    double value;
    long long expected;
  } cases[] = {
      {1e300, kMax},
      {-1e300, kMin},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {9223372036854775808.0, kMax},                   // 2^63, one past the largest
      {-9223372036854775808.0, kMin},                  // -2^63 itself
      {9223372036854774784.0, 9223372036854774784LL},  // the largest double below 2^63
  };
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(IntegerLimits, ToInt32AndTruncateToInt32KeepWithinTheRangeOfInt) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  EXPECT_EQ(ToInt32(4294967298LL), kMax) << "not 2 by wrapping round";
  EXPECT_EQ(ToInt32(std::numeric_limits<long long>::min()), kMin);
  EXPECT_EQ(ToInt32(-15), -15);
  const struct {
    double value;
    int expected;
  } cases[] = {
      {3.9, 3},
      {-3.9, -3},
      {1e300, kMax},
      {-1e300, kMin},
      {4294967299.0, kMax},
      {2147483647.5, kMax},
      {-2147483648.9, kMin},
      {std::nan(""), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
}

TEST(FormatNumber, WritesAFractionOnlyWhenThereIsOne) {
  EXPECT_EQ(FormatNumber(6800), "6800");
  EXPECT_EQ(FormatNumber(6800.5), "6800.5");
  EXPECT_EQ(FormatNumber(-15), "-15");
  EXPECT_EQ(FormatNumber(0), "0");
}

TEST(IsNumber, WholeTextMustBeANumber) {
  EXPECT_TRUE(IsNumber("3"));
  EXPECT_TRUE(IsNumber(" 3 "));
  EXPECT_FALSE(IsNumber("3a"));
  EXPECT_FALSE(IsNumber(""));
  EXPECT_FALSE(IsNumber("COM3"));
}

}  // namespace
}  // namespace quorva
