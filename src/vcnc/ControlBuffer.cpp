#include "vcnc/ControlBuffer.h"

#include <algorithm>

namespace quorva::vcnc {

namespace {

// The least time a sender is given to stop after an Xoff: the kernel hands the Xoff over to
// the other end of a pseudo-terminal when it gets round to it.
constexpr double kLeastReaction = 0.05;

}  // namespace

ControlBuffer::ControlBuffer(int size, double bytesPerSecond, Pacing pacing)
    : size_(size),
      high_(size * 3 / 4),
      low_(size / 4),
      bytesPerSecond_(bytesPerSecond),
      pacing_(pacing) {}

void ControlBuffer::Drain(double now) {
  if (!started_) {
    started_ = true;
    drainedUntil_ = now;
  }
  if (now > drainedUntil_) {
    fill_ = std::max(0.0, fill_ - (now - drainedUntil_) * bytesPerSecond_);
    drainedUntil_ = now;
  }
}

std::int64_t ControlBuffer::Room(double now) {
  Drain(now);
  if (pacing_ == Pacing::kXonXoff) return INT64_MAX;
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(size_ - fill_));
}

ControlBuffer::Signal ControlBuffer::Took(std::int64_t bytes, double now) {
  Drain(now);
  fill_ += static_cast<double>(bytes);
  if (pacing_ != Pacing::kXonXoff) return Signal::kNone;
  if (holding_) {
    // The room left when the Xoff went out takes what comes while the sender reacts; what it
    // still sends once that room would have filled at the line rate is lost.
    const std::int64_t allowance = size_ - high_;
    const double reaction = std::max(allowance / bytesPerSecond_, kLeastReaction);
    const auto lost = [&] {
      return std::max<std::int64_t>(
          0, lateAfterXoff_ - std::max<std::int64_t>(0, allowance - earlyAfterXoff_));
    };
    const std::int64_t before = lost();
    (now - xoffAt_ <= reaction ? earlyAfterXoff_ : lateAfterXoff_) += bytes;
    overruns_ += lost() - before;
    return Signal::kNone;
  }
  if (fill_ >= high_) {
    holding_ = true;
    ++holds_;
    xoffAt_ = now;
    earlyAfterXoff_ = 0;
    lateAfterXoff_ = 0;
    return Signal::kXoff;
  }
  return Signal::kNone;
}

ControlBuffer::Signal ControlBuffer::Tick(double now) {
  Drain(now);
  if (holding_ && fill_ <= low_) {
    holding_ = false;
    return Signal::kXon;
  }
  return Signal::kNone;
}

bool ControlBuffer::Empty(double now) {
  Drain(now);
  return fill_ <= 0;
}

}  // namespace quorva::vcnc
