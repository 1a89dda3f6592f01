#include <gtest/gtest.h>

#include <vector>

#include "common/Clock.h"
#include "sim/SimBench.h"
#include "sim/SimClock.h"

namespace quorva::sim {
namespace {

TEST(SimClock, PassesMidnightLikeTheRealClock) {
  SimClock clock;
  ClockScope scope(clock);
  clock.SetTimeOfDay(86399.9);
  EXPECT_DOUBLE_EQ(quorva::Now(), 86399.9);
  // 100 ms up to midnight, then the whole wait again from there.
  WaitMs(500, true);
  EXPECT_EQ(clock.Elapsed(), Milliseconds(600));
  EXPECT_NEAR(quorva::Now(), 0.5, 1e-9);
}

TEST(SimClock, WaitsEndExactlyOnTime) {
  // From starting points off the millisecond grid, and with lengths whose seconds are not exact
  // in binary, a wait must neither overshoot by a pass nor end early.
  for (const bool yield : {true, false}) {
    for (const Ticks start : {Ticks{0}, Ticks{1}, Ticks{4607}, Milliseconds(86'000'000) + 77}) {
      for (const int ms : {1, 3, 10, 150, 300, 5000}) {
        SimClock clock;
        ClockScope scope(clock);
        clock.Pass(start);
        WaitMs(ms, yield);
        EXPECT_EQ(clock.Elapsed() - start, Milliseconds(ms))
            << "yield " << yield << " start " << start << " ms " << ms;
      }
    }
  }
}

TEST(SimClock, OnlyYieldingWaitsRunTickersAndActions) {
  SimBench bench(Framing::Of("9600 8N1"));
  SimClock& clock = bench.Clock();
  std::vector<Ticks> ticks;
  const auto ticker = clock.CreateTicker(50, [&] { ticks.push_back(clock.Elapsed()); });
  ticker->SetEnabled(true);
  bool acted = false;
  clock.After(20, [&] { acted = true; });
  bench.Port().SendText(QByteArray(300, 'X'));

  WaitMs(120, false);
  EXPECT_TRUE(ticks.empty());
  EXPECT_FALSE(acted);
  // The line moved all the same: 120 ms at 9600 8N1 is 115.2 characters.
  EXPECT_EQ(bench.Port().OutCount(), 300 - 115);

  // The next yield runs the overdue ticker once and the action; then the ticker keeps its beat,
  // firing at the first pass at or after each multiple of 50 ms.
  quorva::Yield();
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_TRUE(acted);
  WaitMs(100, true);
  const Ticks offGrid = SimClock::kDefaultYieldStep;
  EXPECT_EQ(ticks, (std::vector<Ticks>{Milliseconds(120) + offGrid, Milliseconds(150) + offGrid,
                                       Milliseconds(200) + offGrid}));
}

TEST(SimClock, TickersFireOnTheirIntervalAndAreNotReentered) {
  SimClock clock;
  ClockScope scope(clock);
  std::vector<Ticks> fast;
  std::vector<Ticks> slowStarts;
  int slowDepth = 0;
  int deepest = 0;
  const auto fastTicker = clock.CreateTicker(10, [&] { fast.push_back(clock.Elapsed()); });
  const auto slowTicker = clock.CreateTicker(50, [&] {
    slowStarts.push_back(clock.Elapsed());
    deepest = std::max(deepest, ++slowDepth);
    WaitMs(120, true);  // a long handler that yields: others fire meanwhile, it does not
    --slowDepth;
  });
  fastTicker->SetEnabled(true);
  slowTicker->SetEnabled(true);

  WaitMs(300, true);

  EXPECT_EQ(deepest, 1);
  // The slow ticker started at 50 ms and ran until 170 ms; its 100 and 150 ms beats fell in its
  // own handler and were skipped; then 200 ms, running to 320.
  EXPECT_EQ(slowStarts, (std::vector<Ticks>{Milliseconds(50), Milliseconds(200)}));
  ASSERT_EQ(fast.size(), 32u);  // every 10 ms up to 320 ms, inside the slow handler too
  for (std::size_t i = 0; i < fast.size(); ++i) {
    EXPECT_EQ(fast[i], Milliseconds(10 * static_cast<int>(i + 1)));
  }
}

TEST(SimClock, DisabledTickersRestartTheirBeatWhenEnabled) {
  SimClock clock;
  ClockScope scope(clock);
  std::vector<Ticks> ticks;
  std::unique_ptr<Ticker> ticker;
  ticker = clock.CreateTicker(50, [&] {
    ticks.push_back(clock.Elapsed());
    ticker->SetEnabled(false);  // as the receive timer does for the length of its tick
    WaitMs(7, true);
    ticker->SetEnabled(true);
  });
  EXPECT_FALSE(ticker->IsEnabled());
  WaitMs(100, true);
  EXPECT_TRUE(ticks.empty());
  ticker->SetEnabled(true);
  WaitMs(200, true);
  // Enabled at 100 ms; each tick comes 50 ms after the previous one ended.
  EXPECT_EQ(ticks, (std::vector<Ticks>{Milliseconds(150), Milliseconds(207), Milliseconds(264)}));
}

TEST(SimClock, ATickerMayBeDestroyedByItsOwnHandler) {
  SimClock clock;
  ClockScope scope(clock);
  int fired = 0;
  std::unique_ptr<Ticker> ticker;
  ticker = clock.CreateTicker(5, [&] {
    ++fired;
    ticker.reset();
  });
  ticker->SetEnabled(true);
  WaitMs(50, true);
  EXPECT_EQ(fired, 1);
}

TEST(SimClock, ActionsRunInTimeOrderAtTheFirstYieldDue) {
  SimClock clock;
  ClockScope scope(clock);
  std::vector<int> order;
  clock.At(Milliseconds(30), [&] { order.push_back(3); });
  clock.At(Milliseconds(10), [&] { order.push_back(1); });
  clock.At(Milliseconds(10), [&] { order.push_back(2); });
  clock.Pass(Milliseconds(20));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  WaitMs(5, false);
  clock.Sleep(1.0);
  EXPECT_EQ(order.size(), 2u);
  quorva::Yield();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SimClock, YieldIsAMomentAndIdleAMillisecond) {
  SimClock clock;
  clock.Yield();
  EXPECT_EQ(clock.Elapsed(), SimClock::kDefaultYieldStep);
  clock.Idle();
  EXPECT_EQ(clock.Elapsed(), SimClock::kDefaultYieldStep + Milliseconds(1));
  clock.SetYieldStep(Milliseconds(1));
  clock.SetIdleStep(Milliseconds(2));
  clock.Yield();
  clock.Idle();
  EXPECT_EQ(clock.Elapsed(), SimClock::kDefaultYieldStep + Milliseconds(4));
}

}  // namespace
}  // namespace quorva::sim
