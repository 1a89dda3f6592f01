#include "transmit/InputGuard.h"

namespace quorva {

void FlushOverflowingInput(SerialComponent& port) {
  try {
    if (!port.IsOpen()) return;
    if (port.InCount() > kInputGuardLimit) port.FlushInput();
  } catch (const SerialError&) {
    // The guard runs every 100 ms whatever the port's state; the next tick tries again.
  }
}

}  // namespace quorva
