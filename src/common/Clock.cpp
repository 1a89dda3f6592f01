#include "common/Clock.h"

#include "common/SystemClock.h"

namespace quorva {

namespace {

Clock*& InstalledClock() {
  static Clock* installed = nullptr;
  return installed;
}

}  // namespace

QDateTime Clock::CurrentDateTime() {
  return QDateTime::currentDateTime();
}

Clock& TheClock() {
  Clock* installed = InstalledClock();
  if (installed != nullptr) return *installed;
  static SystemClock system;
  return system;
}

ClockScope::ClockScope(Clock& clock) : previous_(InstalledClock()) {
  InstalledClock() = &clock;
}

ClockScope::~ClockScope() {
  InstalledClock() = previous_;
}

double Now() {
  return TheClock().Now();
}

void Yield() {
  TheClock().Yield();
}

void WaitMs(int ms, bool yield) {
  // Start plus length can come out a few units in the last place above the very time it names;
  // without this margin such a wait would take one more pass than it should.
  constexpr double kRoundingMargin = 1e-9;
  Clock& clock = TheClock();
  const double length = ms / 1000.0;
  double start = clock.Now();
  for (;;) {
    const double now = clock.Now();
    if (now < start) start = now;  // midnight passed: the whole wait again from here
    if (start + length <= now + kRoundingMargin) return;
    if (yield) {
      clock.Idle();
    } else {
      clock.Sleep(start + length - now);
    }
  }
}

}  // namespace quorva
