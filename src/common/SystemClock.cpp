#include "common/SystemClock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace quorva {

namespace {

// Long loops yield once per character or byte; handing them to the event loop each time would
// cost more than the work itself, and the windows would repaint after every character. Events
// still run within two milliseconds, far quicker than an operator can tell.
constexpr qint64 kYieldSpacingNs = 2'000'000;

// The longest a wait-loop pass blocks when nothing happens. What a waiting loop watches is
// announced by an event (input arriving, the port's own poll while it has output queued, a click),
// so the bound only matters for the time of day itself: a wait ends at most this late, and a long
// wait on a held line wakes the machine no more than 100 times a second.
constexpr int kIdleBlockMs = 10;

// A wait-loop pass asked to end within this much sleeps to that moment after running what is
// pending, rather than blocking on the event loop, whose timers count whole milliseconds: a sender
// waiting for the last character of a block to leave a line at 115200 bit/s would otherwise wait
// up to a millisecond longer than the line, for every block. Events that come meanwhile run at
// the next pass, as they do within a yield's spacing.
constexpr qint64 kPreciseWakeNs = 2'000'000;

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

// Sleeps ns nanoseconds, waking as close to the end as the system can: the thread's timer slack
// (50 microseconds by default, which the system may add to any sleep) is taken off meanwhile.
void SleepPrecisely(qint64 ns) {
  if (ns <= 0) return;
#ifdef __linux__
  const int slack = ::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
  QThread::usleep(static_cast<unsigned long>((ns + 999) / 1000));
  if (slack > 0) ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
#else
  QThread::usleep(static_cast<unsigned long>((ns + 999) / 1000));
#endif
}

}  // namespace

SystemClock::SystemClock() {
  sinceEvents_.start();
  steady_.start();
}

double SystemClock::Now() {
  // Microseconds: the serial component paces a line by the time one character takes, a tenth of
  // a millisecond at 115200 bit/s, and asks on every byte it is given. Asking for the local time of
  // day looks the time zone up again on every call, so the zone's offset is looked up once a
  // minute (and whenever the clock has been set back).
  const qint64 utcUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  constexpr qint64 kOffsetCheckUs = 60'000'000;
  if (utcUs >= offsetCheckDueUs_ || utcUs < offsetCheckDueUs_ - kOffsetCheckUs) {
    utcOffsetUs_ = static_cast<qint64>(QDateTime::currentDateTime().offsetFromUtc()) * 1'000'000;
    offsetCheckDueUs_ = utcUs + kOffsetCheckUs;
  }
  constexpr qint64 kDayUs = 86'400'000'000;
  const qint64 localUs = ((utcUs + utcOffsetUs_) % kDayUs + kDayUs) % kDayUs;
  return static_cast<double>(localUs) / 1e6;
}

void SystemClock::ProcessEvents() {
  if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
  sinceEvents_.restart();
}

void SystemClock::Yield() {
  if (sinceEvents_.nsecsElapsed() < kYieldSpacingNs) return;
  ProcessEvents();
}

void SystemClock::WakeWithin(double seconds) {
  const qint64 due = steady_.nsecsElapsed() + static_cast<qint64>(std::max(0.0, seconds) * 1e9);
  if (wakeDueNs_ < 0 || due < wakeDueNs_) wakeDueNs_ = due;
}

void SystemClock::Idle() {
  if (wakeDueNs_ >= 0) {
    const qint64 due = wakeDueNs_;
    wakeDueNs_ = -1;
    if (due - steady_.nsecsElapsed() <= kPreciseWakeNs) {
      ProcessEvents();
      SleepPrecisely(due - steady_.nsecsElapsed());
      return;
    }
  }
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (QCoreApplication::instance() == nullptr || dispatcher == nullptr) {
    QThread::msleep(kIdleBlockMs);
    return;
  }
  // Block until the next event, as every condition a wait loop watches is announced by one (see
  // kIdleBlockMs), but no longer than that bound: the time of day a wait may be for is not.
  if (!wake_) {
    wake_ = std::make_unique<QTimer>();
    wake_->setSingleShot(true);
    wake_->setTimerType(Qt::PreciseTimer);
  }
  wake_->start(kIdleBlockMs);
  dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  wake_->stop();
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
