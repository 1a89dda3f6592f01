#pragma once

#include <vector>

#include "common/Clock.h"

namespace quorva {

// Virtual time for widget tests: window events run on every yield, time passes only in waits
// (a millisecond per pass of a yielding wait), and the timers fire as virtual time passes them.
class StepClock : public Clock {
 public:
  ~StepClock() override;

  double Now() override { return now_; }
  void Yield() override;
  void Idle() override;
  void Sleep(double seconds) override;
  std::unique_ptr<Ticker> CreateTicker(int intervalMs, std::function<void()> onTick) override;

  // Lets time pass, firing the timers it passes and running window events.
  void Advance(double seconds);

  class VirtualTicker;

 private:
  friend class VirtualTicker;
  void FireDue();

  double now_ = 36000.0;  // ten in the morning
  std::vector<VirtualTicker*> tickers_;
};

}  // namespace quorva
