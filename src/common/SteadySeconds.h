#pragma once

namespace quorva {

// Seconds that only go forward, made from readings of a clock of seconds since midnight: when a
// reading comes out far below the last one, a day has turned, and the count goes on from there.
// A reading a little below the last (a clock set back a moment) holds the count where it was.
class SteadySeconds {
 public:
  explicit SteadySeconds(double firstReading) : lastReading_(firstReading) {}

  // The count at this reading of the time of day.
  double At(double timeOfDay);

 private:
  double lastReading_;
  double dayStart_ = 0;
  double count_ = 0;
};

}  // namespace quorva
