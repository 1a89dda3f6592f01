#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <memory>

#include "common/Clock.h"

namespace quorva {

// The real clock: local time of day, with Qt's event loop behind Yield and the timers.
class SystemClock : public Clock {
 public:
  SystemClock();

  double Now() override;
  void Yield() override;
  void Idle() override;
  void WakeWithin(double seconds) override;
  void Sleep(double seconds) override;
  std::unique_ptr<Ticker> CreateTicker(int intervalMs, std::function<void()> onTick) override;

 private:
  void ProcessEvents();

  QElapsedTimer sinceEvents_;
  qint64 offsetCheckDueUs_ = 0;  // UTC, microseconds
  qint64 utcOffsetUs_ = 0;
  // Ends a wait-loop pass that no event ends sooner.
  std::unique_ptr<QTimer> wake_;
  // When the next wait-loop pass is to end at the latest (WakeWithin), on steady_; -1: no hint.
  QElapsedTimer steady_;
  qint64 wakeDueNs_ = -1;
};

}  // namespace quorva
