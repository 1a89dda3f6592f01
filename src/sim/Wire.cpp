#include "sim/Wire.h"

namespace quorva::sim {

void Wire::Drive(Ticks at, bool mark) {
  if (mark == lastLevel_) return;
  changes_.push_back({at, mark});
  lastLevel_ = mark;
}

void Wire::ForgetBefore(Ticks at) {
  while (!changes_.empty() && changes_.front().at < at) {
    levelBeforeChanges_ = changes_.front().mark;
    changes_.pop_front();
  }
}

bool Wire::LevelBefore(Ticks at) {
  ForgetBefore(at);
  return levelBeforeChanges_;
}

Ticks Wire::NextFallingEdge(Ticks from) {
  ForgetBefore(from);
  // Levels alternate: from mark the next change falls; from space the one after it does.
  const std::size_t index = levelBeforeChanges_ ? 0 : 1;
  return index < changes_.size() ? changes_[index].at : kNever;
}

}  // namespace quorva::sim
