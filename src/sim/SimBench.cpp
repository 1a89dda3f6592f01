/*
 * Sets up a simulated port and machine with the same framing, then moves virtual time in short
 * passes. RunFor and RunUntil both cap the last pass, so the step itself does not overshoot the
 * end.
 */
#include "sim/SimBench.h"

#include <algorithm>

#include "serial/SerialComponent.h"

namespace quorva::sim {

namespace {
constexpr Ticks kPass = kTicksPerMs;
}  // namespace

SimBench::SimBench(const Framing& framing, int portIndex)
    : clockScope_(clock_), hub_(clock_), line_(hub_.Connect(portIndex, framing)), port_(hub_) {
  port_.SetPortIndex(portIndex);
  ApplyFraming(port_, framing);
  port_.SetFlowMode(serial_code::kFlowNone);
  port_.SetOpen(true);
  port_.SetDtrLine(true);
  port_.SetRtsLine(true);
}

void SimBench::RunTo(Ticks until) {
  while (clock_.Elapsed() < until) clock_.Pass(std::min(kPass, until - clock_.Elapsed()));
}

void SimBench::RunFor(int ms) {
  RunTo(clock_.Elapsed() + Milliseconds(ms));
}

bool SimBench::RunUntil(const std::function<bool()>& done, int timeoutMs) {
  const Ticks deadline = clock_.Elapsed() + Milliseconds(timeoutMs);
  for (;;) {
    // Checked before the deadline, so a condition that comes true in the last pass still counts,
    // and a timeout of 0 gives one check.
    if (done()) return true;
    if (clock_.Elapsed() >= deadline) return false;
    clock_.Pass(std::min(kPass, deadline - clock_.Elapsed()));
  }
}

}  // namespace quorva::sim
