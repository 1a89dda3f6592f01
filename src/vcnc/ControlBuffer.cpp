#include "vcnc/ControlBuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorva::vcnc {

namespace {

constexpr double kNever = std::numeric_limits<double>::max();

}  // namespace

ControlBuffer::ControlBuffer(int size, double consumedPerSecond)
    : size_(size), high_(size * 3 / 4), low_(size / 4), consumedPerSecond_(consumedPerSecond) {}

void ControlBuffer::Consume(double to) {
  if (!started_) {
    started_ = true;
    time_ = to;
  }
  if (to <= time_) return;
  fill_ = std::max(0.0, fill_ - (to - time_) * consumedPerSecond_);
  time_ = to;
}

ControlBuffer::Signal ControlBuffer::Arrived(std::int64_t count, double from, double to) {
  Consume(from);
  // A span reaching back before the last time told of arrives from then on.
  from = time_;
  to = std::max(to, from);
  const double in = static_cast<double>(count);
  const double before = fill_;
  if (to > from) {
    // In and out at once: while the machine uses characters faster than they come, the buffer
    // empties and then stays empty.
    fill_ = std::max(0.0, fill_ + in - (to - from) * consumedPerSecond_);
    time_ = to;
  } else {
    fill_ += in;
  }
  Signal signal = Signal::kNone;
  if (!holding_ && fill_ >= high_) {
    holding_ = true;
    ++holds_;
    // The fill rose evenly over the span: the share of it above the mark is the share of the
    // characters that came after the mark.
    if (fill_ > before) lateRoom_ = in * (fill_ - high_) / (fill_ - before);
    signal = Signal::kHold;
  }
  const double capacity = size_ + lateRoom_;
  if (fill_ > capacity) {
    lost_ += fill_ - capacity;
    fill_ = capacity;
  }
  return signal;
}

ControlBuffer::Signal ControlBuffer::Tick(double now) {
  Consume(now);
  if (holding_ && fill_ <= low_) {
    holding_ = false;
    lateRoom_ = 0;
    return Signal::kRelease;
  }
  return Signal::kNone;
}

std::int64_t ControlBuffer::Room(double now) {
  Consume(now);
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(size_ - fill_)));
}

double ControlBuffer::SecondsUntilLow(double now) {
  Consume(now);
  if (!holding_) return kNever;
  return std::max(0.0, (fill_ - low_) / consumedPerSecond_);
}

double ControlBuffer::SecondsUntilHigh(double now, double inflowPerSecond) {
  Consume(now);
  if (holding_ || inflowPerSecond <= consumedPerSecond_) return kNever;
  return std::max(0.0, (high_ - fill_) / (inflowPerSecond - consumedPerSecond_));
}

std::int64_t ControlBuffer::Overruns() const {
  // Whole characters: the flow's fractions of one come from where the times fall.
  return static_cast<std::int64_t>(std::floor(lost_ + 1e-6));
}

}  // namespace quorva::vcnc
