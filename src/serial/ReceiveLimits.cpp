/*
 * Stores the three receive limits in a port, whether it is open or closed.
 */
#include "serial/ReceiveLimits.h"

namespace quorva {

void ApplyReceiveLimits(SerialComponent& port) {
  port.SetInBufferSize(ReceiveLimits::kBufferSize);
  port.SetInHighLimit(ReceiveLimits::kHoldAbove);
  port.SetInLimit(ReceiveLimits::kReleaseBelow);
}

}  // namespace quorva
