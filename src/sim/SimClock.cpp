#include "sim/SimClock.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace quorva::sim {

// A timer on the virtual clock. It fires at every multiple of its interval after it was enabled,
// skipping the beats that a long step or its own long handler passed over, and never while its
// handler is still running.
class SimTicker : public Ticker {
 public:
  SimTicker(SimClock& clock, Ticks interval, std::function<void()> onTick)
      : clock_(&clock), interval_(interval), onTick_(std::move(onTick)) {
    clock_->tickers_.push_back(this);
  }

  ~SimTicker() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
    if (clock_ == nullptr) return;
    auto& tickers = clock_->tickers_;
    tickers.erase(std::remove(tickers.begin(), tickers.end(), this), tickers.end());
  }

  SimTicker(const SimTicker&) = delete;
  SimTicker& operator=(const SimTicker&) = delete;

  void SetEnabled(bool enabled) override {
    if (enabled && !enabled_ && clock_ != nullptr) due_ = clock_->elapsed_ + interval_;
    enabled_ = enabled;
  }
  bool IsEnabled() const override { return enabled_; }
  int IntervalMs() const override { return static_cast<int>(interval_ / kTicksPerMs); }

  bool IsDue(Ticks now) const { return enabled_ && !running_ && due_ <= now; }
  Ticks Due() const { return due_; }
  void ClockGone() { clock_ = nullptr; }

  void Fire(Ticks now) {
    due_ += interval_;
    SkipBeatsUpTo(now);
    // The handler may destroy this ticker: it runs from a copy, and nothing here is touched after
    // it if it did.
    bool destroyed = false;
    destroyed_ = &destroyed;
    running_ = true;
    const std::function<void()> handler = onTick_;
    handler();
    if (destroyed) return;
    running_ = false;
    destroyed_ = nullptr;
    // Beats that fell while its own handler ran (yielding) are skipped, as a busy event loop
    // drops a timer's missed beats.
    if (clock_ != nullptr) SkipBeatsUpTo(clock_->elapsed_);
  }

 private:
  void SkipBeatsUpTo(Ticks now) {
    if (due_ <= now) due_ += ((now - due_) / interval_ + 1) * interval_;
  }

  SimClock* clock_;
  Ticks interval_;
  std::function<void()> onTick_;
  Ticks due_ = 0;
  bool enabled_ = false;
  bool running_ = false;
  bool* destroyed_ = nullptr;
};

SimClock::SimClock() = default;

SimClock::~SimClock() {
  for (SimTicker* ticker : tickers_) ticker->ClockGone();
}

double SimClock::Now() {
  return ToSeconds((dayOffset_ + elapsed_) % kTicksPerDay);
}

QDateTime SimClock::CurrentDateTime() {
  const Ticks sinceFirstMidnight = dayOffset_ + elapsed_;
  const QDate day = FirstDay().addDays(sinceFirstMidnight / kTicksPerDay);
  const auto ms = static_cast<int>((sinceFirstMidnight % kTicksPerDay) / kTicksPerMs);
  return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms));
}

void SimClock::SetTimeOfDay(double seconds) {
  const Ticks wanted = std::llround(seconds * static_cast<double>(kTicksPerSecond));
  dayOffset_ = ((wanted - elapsed_) % kTicksPerDay + kTicksPerDay) % kTicksPerDay;
}

void SimClock::Yield() {
  Pass(yieldStep_);
}

void SimClock::Idle() {
  Pass(idleStep_);
}

void SimClock::Sleep(double seconds) {
  if (!(seconds > 0)) return;
  // A wait that computed its remaining time a hair short must still see time pass.
  Advance(std::max<Ticks>(1, std::llround(seconds * static_cast<double>(kTicksPerSecond))));
}

std::unique_ptr<Ticker> SimClock::CreateTicker(int intervalMs, std::function<void()> onTick) {
  return std::make_unique<SimTicker>(*this, Milliseconds(std::max(1, intervalMs)),
                                     std::move(onTick));
}

void SimClock::At(Ticks elapsed, std::function<void()> action) {
  actions_.emplace(elapsed, std::move(action));
}

void SimClock::After(int ms, std::function<void()> action) {
  At(elapsed_ + Milliseconds(ms), std::move(action));
}

void SimClock::Pass(Ticks length) {
  Advance(length);
  FireDueTickers();
  RunDueActions();
  if (processesEvents_ && QCoreApplication::instance() != nullptr) {
    QCoreApplication::processEvents();
  }
}

int SimClock::Follow(std::function<void(Ticks)> follower) {
  const int id = nextFollowerId_++;
  followers_.emplace(id, std::move(follower));
  return id;
}

void SimClock::Unfollow(int id) {
  followers_.erase(id);
}

void SimClock::Advance(Ticks length) {
  elapsed_ += std::max<Ticks>(0, length);
  for (const auto& [id, follower] : followers_) follower(elapsed_);
}

void SimClock::FireDueTickers() {
  // One at a time, earliest first, looking afresh each time: a handler may yield (firing other
  // tickers), or make and destroy tickers.
  for (;;) {
    SimTicker* next = nullptr;
    for (SimTicker* ticker : tickers_) {
      if (ticker->IsDue(elapsed_) && (next == nullptr || ticker->Due() < next->Due())) {
        next = ticker;
      }
    }
    if (next == nullptr) return;
    next->Fire(elapsed_);
  }
}

void SimClock::RunDueActions() {
  while (!actions_.empty() && actions_.begin()->first <= elapsed_) {
    const std::function<void()> action = std::move(actions_.begin()->second);
    actions_.erase(actions_.begin());
    action();
  }
}

}  // namespace quorva::sim
