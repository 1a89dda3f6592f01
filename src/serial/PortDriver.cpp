#include "serial/PortDriver.h"

#include "serial/PortNames.h"

namespace quorva {

void PortDriver::SetEvents(Events events) {
  local_.SetEvents(events);
  network_.SetEvents(std::move(events));
}

bool PortDriver::Open(int portIndex, const LineSettings& settings) {
  // The port was closed before it is opened again, on whichever driver had it.
  active_->Close();
  const PortTarget target = target_ ? *target_ : PortTargetForPort(portIndex);
  if (target.IsNetwork()) {
    active_ = &network_;
    return network_.OpenTarget(target, settings);
  }
  active_ = &local_;
  return target_ ? local_.OpenDevice(target.text, settings) : local_.Open(portIndex, settings);
}

void PortDriver::SetReadAhead(qint64 bytes) {
  local_.SetReadAhead(bytes);
  network_.SetReadAhead(bytes);
}

}  // namespace quorva
