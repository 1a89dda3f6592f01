#pragma once

#include <QElapsedTimer>

#include "common/Clock.h"

namespace quorva {

// The real clock: local time of day, with Qt's event loop behind Yield and the timers.
class SystemClock : public Clock {
 public:
  SystemClock();

  double Now() override;
  void Yield() override;
  void Idle() override;
  void Sleep(double seconds) override;
  std::unique_ptr<Ticker> CreateTicker(int intervalMs, std::function<void()> onTick) override;

 private:
  void ProcessEvents();

  QElapsedTimer sinceEvents_;
};

}  // namespace quorva
