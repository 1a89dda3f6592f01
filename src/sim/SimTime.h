#pragma once

#include <cstdint>
#include <limits>

namespace quorva::sim {

// Virtual time is counted in ticks of 1/9,216,000 s since the virtual clock started. Every bit
// time of every rate from 150 to 115200 bit/s (all of them divide 115200) and every millisecond is
// a whole number of ticks, so the simulated line keeps exact time and timing tests compare exactly.
using Ticks = std::int64_t;

inline constexpr Ticks kTicksPerSecond = 9'216'000;
inline constexpr Ticks kTicksPerMs = kTicksPerSecond / 1000;
inline constexpr Ticks kTicksPerDay = kTicksPerSecond * 86'400;

// The time of something that is not going to happen (as things stand).
inline constexpr Ticks kNever = std::numeric_limits<Ticks>::max();

constexpr Ticks Milliseconds(std::int64_t ms) {
  return ms * kTicksPerMs;
}

constexpr Ticks TicksPerBit(int bitsPerSecond) {
  return kTicksPerSecond / bitsPerSecond;
}

constexpr double ToSeconds(Ticks ticks) {
  return static_cast<double>(ticks) / static_cast<double>(kTicksPerSecond);
}

}  // namespace quorva::sim
