#include "vcnc/IncomingLine.h"

#include <algorithm>
#include <cmath>

namespace quorva::vcnc {

namespace {

// A control looks at its line every few milliseconds, and a busy machine can make that some tens
// of them; a look later than this means the control did not run.
constexpr double kLongestLook = 0.1;

}  // namespace

IncomingLine::IncomingLine(double charactersPerSecond)
    : characterTime_(1.0 / charactersPerSecond),
      longestLook_(std::max(kLongestLook, 2 * characterTime_)) {}

void IncomingLine::Rest(double now) {
  if (!started_ || now > until_) until_ = now;
  started_ = true;
}

std::int64_t IncomingLine::Due(double now) {
  if (!started_) Rest(now);
  until_ = std::max(until_, now - longestLook_);
  if (now <= until_) return 0;
  // A character is there once its stop bit is; the small allowance keeps rounding from holding
  // back one that is exactly due.
  return static_cast<std::int64_t>(std::floor((now - until_) / characterTime_ + 1e-9));
}

IncomingLine::Span IncomingLine::Took(std::int64_t count) {
  const Span span{until_, until_ + static_cast<double>(count) * characterTime_};
  until_ = span.to;
  return span;
}

}  // namespace quorva::vcnc
