#pragma once

#include "serial/SerialComponent.h"

namespace quorva {

// How much received input a port holds, and where the receive holds and releases a sending CNC:
// every port of the program is set to these at start, and the receive paces by them.
struct ReceiveLimits {
  // The component's receive buffer; at least 6001 received bytes must fit.
  static constexpr int kBufferSize = 8192;
  // More than this waiting: hold the CNC.
  static constexpr int kHoldAbove = 2048;
  // Fewer than this waiting: release it.
  static constexpr int kReleaseBelow = 256;
};

// Sets the port's InBufferSize, InHighLimit and InLimit to the receive limits.
void ApplyReceiveLimits(SerialComponent& port);

}  // namespace quorva
