/*
 * Virtual time in now_ is moved by Idle, Sleep and Advance, which then fire the tickers that are
 * due. Tickers enter themselves in tickers_ and leave it when destroyed, so the clock must outlive
 * them.
 */
#include "support/StepClock.h"

#include <QCoreApplication>
#include <algorithm>

namespace quorva {

class StepClock::VirtualTicker : public Ticker {
 public:
  VirtualTicker(StepClock& clock, int intervalMs, std::function<void()> onTick)
      : clock_(clock), intervalMs_(intervalMs), onTick_(std::move(onTick)) {
    clock_.tickers_.push_back(this);
  }
  ~VirtualTicker() override { std::erase(clock_.tickers_, this); }

  void SetEnabled(bool enabled) override {
    // Enabling a ticker that is already on keeps its due time.
    if (enabled && !enabled_) due_ = clock_.now_ + intervalMs_ / 1000.0;
    enabled_ = enabled;
  }
  bool IsEnabled() const override { return enabled_; }
  int IntervalMs() const override { return intervalMs_; }

  void FireIfDue() {
    // running_ stops a callback that moves the clock from firing its own ticker again.
    if (!enabled_ || running_ || clock_.now_ < due_) return;
    // Counted from now, so missed ticks are not made up: a 100 ms ticker fires once in Sleep(1).
    due_ = clock_.now_ + intervalMs_ / 1000.0;
    running_ = true;
    onTick_();
    running_ = false;
  }

 private:
  StepClock& clock_;
  int intervalMs_;
  std::function<void()> onTick_;
  bool enabled_ = false;
  bool running_ = false;
  double due_ = 0;
};

StepClock::~StepClock() = default;

void StepClock::Yield() {
  QCoreApplication::processEvents();
}

void StepClock::Idle() {
  QCoreApplication::processEvents();
  now_ += 0.001;
  FireDue();
}

void StepClock::Sleep(double seconds) {
  now_ += seconds;
  FireDue();
}

std::unique_ptr<Ticker> StepClock::CreateTicker(int intervalMs, std::function<void()> onTick) {
  return std::make_unique<VirtualTicker>(*this, intervalMs, std::move(onTick));
}

void StepClock::Advance(double seconds) {
  // Advance(0.0025) from 0 makes two 1 ms steps, then goes straight to the end for the remaining
  // 0.5 ms.
  const double end = now_ + seconds;
  while (now_ + 0.001 <= end) Idle();
  now_ = end;
  FireDue();
}

void StepClock::FireDue() {
  // A ticker may delete tickers; walk a copy and check each is still there.
  const std::vector<VirtualTicker*> tickers = tickers_;
  for (VirtualTicker* ticker : tickers) {
    if (std::find(tickers_.begin(), tickers_.end(), ticker) != tickers_.end()) ticker->FireIfDue();
  }
}

}  // namespace quorva
