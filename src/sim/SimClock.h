#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "sim/SimTime.h"

namespace quorva::sim {

class SimTicker;

// The virtual clock the tests install. Time stands still until the code under test yields, idles or
// sleeps:
// - Yield() and Idle() each let a step of time pass (Yield a moment, about 9 microseconds, as a
//   real event loop with nothing to do takes; Idle a millisecond, as a real wait-loop pass blocks),
//   moving the simulated lines, then fire the tickers that are due, then run the test actions
//   that are due, then (when asked) let Qt handle its pending events;
// - Sleep() lets the time pass and moves the lines, but fires no ticker and runs no action, as no
//   window event runs during a wait that does not yield; they run at the next yield.
// Now() is a time of day that passes midnight as the real one does.
class SimClock : public Clock {
 public:
  static constexpr Ticks kDefaultYieldStep = kTicksPerSecond / 115'200;
  static constexpr Ticks kDefaultIdleStep = kTicksPerMs;
  static QDate FirstDay() { return {2026, 12, 15}; }

  SimClock();
  ~SimClock() override;
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  double Now() override;
  // The virtual time of day on a fixed first day (FirstDay()), and the days after it as midnight
  // passes.
  QDateTime CurrentDateTime() override;
  void Yield() override;
  void Idle() override;
  void Sleep(double seconds) override;
  std::unique_ptr<Ticker> CreateTicker(int intervalMs, std::function<void()> onTick) override;

  // Virtual time since the clock was made.
  Ticks Elapsed() const { return elapsed_; }
  // Sets the time of day it is now (seconds since midnight).
  void SetTimeOfDay(double seconds);
  void SetYieldStep(Ticks step) { yieldStep_ = step; }
  void SetIdleStep(Ticks step) { idleStep_ = step; }
  // Whether yields also let Qt handle pending events (for tests of real widgets).
  void SetProcessesEvents(bool processes) { processesEvents_ = processes; }

  // Runs an action at the first yield at or after the given elapsed time (actions due at once run
  // in the order they were given).
  void At(Ticks elapsed, std::function<void()> action);
  void After(int ms, std::function<void()> action);

  // Lets time pass as a yield does, with tickers and actions, in one step of the given length.
  void Pass(Ticks length);

  // Calls follower with the new elapsed time whenever time passes, before anything else runs:
  // this is how the simulated lines keep up. Returns an id for Unfollow.
  int Follow(std::function<void(Ticks)> follower);
  void Unfollow(int id);

 private:
  friend class SimTicker;

  void Advance(Ticks length);
  void FireDueTickers();
  void RunDueActions();

  Ticks elapsed_ = 0;
  Ticks dayOffset_ = 0;
  Ticks yieldStep_ = kDefaultYieldStep;
  Ticks idleStep_ = kDefaultIdleStep;
  bool processesEvents_ = false;
  std::vector<SimTicker*> tickers_;
  std::multimap<Ticks, std::function<void()>> actions_;
  std::map<int, std::function<void(Ticks)>> followers_;
  int nextFollowerId_ = 1;
};

}  // namespace quorva::sim
