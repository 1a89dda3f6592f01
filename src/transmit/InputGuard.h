#pragma once

#include "serial/SerialComponent.h"

namespace quorva {

// Unread input above this many bytes is thrown away: nobody is reading it, and a full input
// buffer would make the port hold the line for good.
inline constexpr int kInputGuardLimit = 6000;

// One tick of the input guard on a port: flushes its input when more than the limit waits.
// Errors of the port (a closed one) are ignored.
void FlushOverflowingInput(SerialComponent& port);

}  // namespace quorva
