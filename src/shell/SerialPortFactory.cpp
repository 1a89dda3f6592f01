#include "shell/SerialPortFactory.h"

#include "shell/UnavailablePort.h"

namespace quorva {

std::unique_ptr<SerialComponent> CreateSerialPort() {
  return std::make_unique<UnavailablePort>();
}

}  // namespace quorva
