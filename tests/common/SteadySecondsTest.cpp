/*
 * Feeds time-of-day readings in seconds to SteadySeconds and compares the counts it returns, which
 * must not run backwards. Each case builds its own counter, so no day offset carries over.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/SteadySeconds.h"

namespace quorva {
namespace {

struct ReadingsCase {
  const char* name;
  double first;
  std::vector<double> readings;
  std::vector<double> counts;
};

class SteadySecondsTest : public testing::TestWithParam<ReadingsCase> {};

TEST_P(SteadySecondsTest, CountsOnlyForward) {
  const ReadingsCase& c = GetParam();
  SteadySeconds steady(c.first);
  std::vector<double> counts;
  for (const double reading : c.readings) counts.push_back(steady.At(reading));
  EXPECT_EQ(counts, c.counts);
}

// PastMidnight drops from 86399.9 to 0.1, taken as a new day: 86400 is added. ClockSetBackAMoment
// drops only from 100 to 99, so the count waits at 100.
INSTANTIATE_TEST_SUITE_P(
    Readings, SteadySecondsTest,
    testing::Values(
        ReadingsCase{"ThroughTheDay", 36000, {36000, 36000.5, 36010}, {36000, 36000.5, 36010}},
        ReadingsCase{"PastMidnight", 86399.5, {86399.9, 0.1, 2}, {86399.9, 86400.1, 86402}},
        ReadingsCase{"TwoMidnights", 86399, {10, 86399, 1}, {86410, 172799, 172801}},
        ReadingsCase{"ClockSetBackAMoment", 100, {100, 99, 101}, {100, 100, 101}}),
    [](const testing::TestParamInfo<ReadingsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorva
