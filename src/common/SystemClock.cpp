#include "common/SystemClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace quorva {

namespace {

// Long loops yield once per character or byte; handing them to the event loop each time would
// cost more than the work itself. Events still run within a fraction of a millisecond.
constexpr qint64 kYieldSpacingNs = 200'000;

// The longest a wait-loop pass blocks when nothing happens.
constexpr int kIdleBlockMs = 1;

class QtTicker : public Ticker {
 public:
  QtTicker(int intervalMs, std::function<void()> onTick) : onTick_(std::move(onTick)) {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (running_) return;
      running_ = true;
      onTick_();
      running_ = false;
    });
  }
  void SetEnabled(bool enabled) override {
    if (enabled) {
      if (!timer_.isActive()) timer_.start();
    } else {
      timer_.stop();
    }
  }
  bool IsEnabled() const override { return timer_.isActive(); }
  int IntervalMs() const override { return timer_.interval(); }

 private:
  QTimer timer_;
  std::function<void()> onTick_;
  bool running_ = false;
};

}  // namespace

SystemClock::SystemClock() {
  sinceEvents_.start();
}

double SystemClock::Now() {
  const QTime time = QTime::currentTime();
  return time.msecsSinceStartOfDay() / 1000.0;
}

void SystemClock::ProcessEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  sinceEvents_.restart();
}

void SystemClock::Yield() {
  if (sinceEvents_.nsecsElapsed() < kYieldSpacingNs) return;
  ProcessEvents();
}

void SystemClock::Idle() {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (QCoreApplication::instance() == nullptr || dispatcher == nullptr) {
    QThread::msleep(kIdleBlockMs);
    return;
  }
  // Block for the next event, but never longer than a moment: the caller polls a condition
  // (a port's queue, a flag) that no event announces.
  QTimer wake;
  wake.setSingleShot(true);
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(kIdleBlockMs);
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  sinceEvents_.restart();
}

void SystemClock::Sleep(double seconds) {
  if (seconds <= 0) return;
  // At most 50 ms at a time, so that a wait notices midnight soon after it passes.
  const auto us = static_cast<unsigned long>(std::clamp(seconds * 1e6, 1.0, 50'000.0));
  QThread::usleep(us);
}

std::unique_ptr<Ticker> SystemClock::CreateTicker(int intervalMs, std::function<void()> onTick) {
  return std::make_unique<QtTicker>(intervalMs, std::move(onTick));
}

}  // namespace quorva
