/*
 * Tells midnight from a clock set back by whether a reading falls more than half a day.
 */
#include "common/SteadySeconds.h"

#include <algorithm>

namespace quorva {

namespace {

constexpr double kSecondsPerDay = 86'400;

}  // namespace

double SteadySeconds::At(double timeOfDay) {
  // After 86390, a reading of 5 gives 86405.
  if (timeOfDay + kSecondsPerDay / 2 < lastReading_) dayStart_ += kSecondsPerDay;  // midnight
  lastReading_ = timeOfDay;
  count_ = std::max(count_, dayStart_ + timeOfDay);
  return count_;
}

}  // namespace quorva
