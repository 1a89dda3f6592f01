/*
 * Pins down the helpers that turn text into numbers and back. LeadingNumber takes what it can from
 * the start of a text and falls back to 0, while IsNumber judges the text as a whole;
 * RoundHalfEven must give a defined result for any double it is handed here.
 */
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
  // In "2.5e" no digits follow the exponent letter, so the number ends before it and 2.5 remains.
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

TEST(RoundHalfEven, NumbersBeyondTheRangeSaturate) {
  constexpr long long most = std::numeric_limits<long long>::max();
  constexpr long long least = std::numeric_limits<long long>::min();
  EXPECT_EQ(RoundHalfEven(6.7e33), most);
  // This is 2^63, one more than the largest long long; a plain cast of it would be undefined.
  EXPECT_EQ(RoundHalfEven(9223372036854775808.0), most);
  EXPECT_EQ(RoundHalfEven(-9223372036854775808.0), least);
  EXPECT_EQ(RoundHalfEven(-1e300), least);
  EXPECT_EQ(RoundHalfEven(std::nan("")), 0);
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
