#pragma once

#include <deque>

#include "sim/SimTime.h"

namespace quorva::sim {

// One direction of the cable: the changes of level a transmitter drives onto it, in time order,
// read forward in time by the one receiver at the other end. Mark (true) is the resting level.
class Wire {
 public:
  // The level changes to mark or space at the given time, no earlier than any change before.
  // Driving the level the wire already has changes nothing.
  void Drive(Ticks at, bool mark);

  // The level just before the given instant: a change at exactly that instant is not seen yet,
  // so that what a receiver samples never depends on what else happens at the same instant.
  // Reading is forward only; changes before the instant are forgotten.
  bool LevelBefore(Ticks at);

  // The first change from mark to space at or after the given time among the changes driven so
  // far; kNever when there is none yet. Forgets the changes before that time.
  Ticks NextFallingEdge(Ticks from);

 private:
  struct Change {
    Ticks at;
    bool mark;
  };

  void ForgetBefore(Ticks at);

  std::deque<Change> changes_;
  bool levelBeforeChanges_ = true;
  bool lastLevel_ = true;
};

}  // namespace quorva::sim
