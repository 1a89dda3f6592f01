#include "serial/LinePacer.h"

#include <algorithm>
#include <cmath>

namespace quorva {

namespace {

// Times closer than this are the same moment: a clock in seconds since midnight carries rounding
// of a few parts in 1e16 of a day.
constexpr double kSameMoment = 1e-8;
constexpr double kWholeCharacter = 1e-6;

}  // namespace

int LinePacer::Room(double now) const {
  const double ahead = lineFreeAt_ - now;
  const int leadCharacters = static_cast<int>(kLead / characterTime_ + kWholeCharacter);
  if (ahead <= kSameMoment) return std::max(1, leadCharacters);
  return std::max(0, static_cast<int>((kLead - ahead) / characterTime_ + kWholeCharacter));
}

void LinePacer::Handed(int bytes, double now) {
  lineFreeAt_ = std::max(lineFreeAt_, now) + bytes * characterTime_;
}

void LinePacer::DriverHolds(int bytes, double now) {
  if (bytes > 0) lineFreeAt_ = std::max(lineFreeAt_, now + bytes * characterTime_);
}

int LinePacer::Unsent(double now) const {
  const double remaining = lineFreeAt_ - now;
  if (remaining <= kSameMoment) return 0;
  return static_cast<int>(std::ceil(remaining / characterTime_ - kWholeCharacter));
}

}  // namespace quorva
