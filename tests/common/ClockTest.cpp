#include <gtest/gtest.h>

#include <vector>

#include "common/Clock.h"

namespace quorva {
namespace {

// A clock that moves only when the code under test waits or yields, with a scripted jump.
class SteppingClock : public Clock {
 public:
  double now = 100.0;
  double step = 0.001;
  int yields = 0;
  int idles = 0;
  int sleeps = 0;
  double jumpAt = -1;  // when passed, the clock jumps to jumpTo (midnight)
  double jumpTo = 0;

  double Now() override { return now; }
  void Yield() override { ++yields; }
  void Idle() override {
    ++idles;
    Advance(step);
  }
  void Sleep(double seconds) override {
    ++sleeps;
    Advance(seconds);
  }
  std::unique_ptr<Ticker> CreateTicker(int, std::function<void()>) override { return nullptr; }

 private:
  void Advance(double seconds) {
    now += seconds;
    if (jumpAt >= 0 && now >= jumpAt) {
      now = jumpTo + (now - jumpAt);
      jumpAt = -1;
    }
  }
};

TEST(WaitMs, YieldingWaitPassesOnEveryPassUntilTheTimeIsUp) {
  SteppingClock clock;
  ClockScope scope(clock);
  WaitMs(300, true);
  EXPECT_NEAR(clock.now, 100.3, 1e-9);
  EXPECT_NEAR(clock.idles, 300, 1);
  EXPECT_EQ(clock.sleeps, 0);
}

TEST(WaitMs, WaitWithoutYieldingHandlesNoEvents) {
  SteppingClock clock;
  ClockScope scope(clock);
  WaitMs(150, false);
  EXPECT_NEAR(clock.now, 100.15, 1e-9);
  EXPECT_EQ(clock.idles, 0);
  EXPECT_EQ(clock.yields, 0);
}

TEST(WaitMs, MidnightRestartsTheWaitWithItsFullLength) {
  SteppingClock clock;
  clock.now = 86399.9;
  clock.jumpAt = 86400.0;
  clock.jumpTo = 0.0;
  ClockScope scope(clock);
  WaitMs(500, true);
  // 100 ms before midnight, then the full 500 ms from just after it.
  EXPECT_NEAR(clock.now, 0.5, 0.0015);
}

TEST(WaitMs, ZeroLengthReturnsAtOnce) {
  SteppingClock clock;
  ClockScope scope(clock);
  WaitMs(0, true);
  EXPECT_EQ(clock.idles, 0);
}

TEST(ClockScope, RestoresTheClockBefore) {
  SteppingClock outer;
  ClockScope a(outer);
  {
    SteppingClock inner;
    inner.now = 5;
    ClockScope b(inner);
    EXPECT_EQ(Now(), 5);
  }
  EXPECT_EQ(Now(), 100);
}

}  // namespace
}  // namespace quorva
