/*
 * Runs both ends of a cable as a loop over events: it asks each end when its next receive, inner
 * and transmit steps fall, performs the earliest and asks again, since one step can create or
 * cancel another. A separate claim records whether the line is taken and whom to tell when it is
 * lost.
 */
#include "sim/SimLine.h"

#include <algorithm>
#include <utility>

namespace quorva::sim {

namespace {

enum class Step {
  kProgramReceives,
  kCncReceives,
  kProgramInner,
  kCncInner,
  kProgramSends,
  kCncSends
};

}  // namespace

SimLine::SimLine(int portIndex, const Framing& cncFraming, Ticks now)
    : portIndex_(portIndex), now_(now), program_(*this, cncFraming), cnc_(*this, cncFraming) {}

void SimLine::AdvanceTo(Ticks at) {
  for (;;) {
    // In order of precedence at one instant: the first of equal times wins.
    const std::pair<Ticks, Step> steps[] = {
        {program_.NextReceiveStep(toProgram_), Step::kProgramReceives},
        {cnc_.NextReceiveStep(toCnc_), Step::kCncReceives},
        {program_.NextInnerStep(), Step::kProgramInner},
        {cnc_.NextInnerStep(), Step::kCncInner},
        {program_.NextTransmitStep(), Step::kProgramSends},
        {cnc_.NextTransmitStep(), Step::kCncSends},
    };
    // min_element returns the first of equal minima, so the array order settles ties: a receiver
    // samples the wire before a transmitter drives it at the same tick.
    const auto next =
        std::min_element(std::begin(steps), std::end(steps),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    if (next->first > at) break;
    now_ = std::max(now_, next->first);
    switch (next->second) {
      case Step::kProgramReceives:
        program_.ReceiveStep(now_, toProgram_);
        break;
      case Step::kCncReceives:
        cnc_.ReceiveStep(now_, toCnc_);
        break;
      case Step::kProgramInner:
        program_.InnerStep(now_);
        break;
      case Step::kCncInner:
        cnc_.InnerStep(now_);
        break;
      case Step::kProgramSends:
        program_.TransmitStep(now_, toCnc_);
        break;
      case Step::kCncSends:
        cnc_.TransmitStep(now_, toProgram_);
        break;
    }
  }
  // Time reaches the requested moment even when no step falls there.
  now_ = std::max(now_, at);
}

void SimLine::Unplug() {
  plugged_ = false;
  program_.Close();
  if (!taken_) return;
  taken_ = false;
  // Moved out before the call, so a callback that takes the line again does not replace the
  // function being run.
  const std::function<void()> onLost = std::exchange(onLost_, nullptr);
  if (onLost) onLost();
}

void SimLine::Take(std::function<void()> onLost) {
  taken_ = true;
  onLost_ = std::move(onLost);
}

void SimLine::Give() {
  taken_ = false;
  onLost_ = nullptr;
  program_.Close();
}

}  // namespace quorva::sim
