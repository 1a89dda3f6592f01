/*
 * Keeps the simulated lines by port index and moves them together from one clock follower,
 * registered at construction and removed at destruction. A line starts at the clock's elapsed time
 * when it is connected. Busy marks are kept apart from the lines.
 */
#include "sim/SimHub.h"

#include <stdexcept>
#include <string>

namespace quorva::sim {

SimHub::SimHub(SimClock& clock)
    : clock_(clock), followId_(clock.Follow([this](Ticks now) {
        for (auto& [index, line] : lines_) line->AdvanceTo(now);
      })) {}

SimHub::~SimHub() {
  // The follower captures this, so it has to go before the hub does.
  clock_.Unfollow(followId_);
}

SimLine& SimHub::Connect(int portIndex, const Framing& cncFraming) {
  auto [it, added] = lines_.try_emplace(portIndex);
  if (!added) throw std::logic_error("A line is already on COM" + std::to_string(portIndex + 1));
  it->second = std::make_unique<SimLine>(portIndex, cncFraming, clock_.Elapsed());
  return *it->second;
}

SimLine* SimHub::LineAt(int portIndex) {
  const auto it = lines_.find(portIndex);
  return it == lines_.end() ? nullptr : it->second.get();
}

void SimHub::SetBusy(int portIndex, bool busy) {
  if (busy) {
    busy_.insert(portIndex);
  } else {
    busy_.erase(portIndex);
  }
}

}  // namespace quorva::sim
