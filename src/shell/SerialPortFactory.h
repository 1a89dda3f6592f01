#pragma once

#include <memory>

#include "serial/SerialComponent.h"

namespace quorva {

// Makes the program's serial ports: the one for the selected machine and the six of the port
// scan. The only place that knows which implementation the program runs on.
std::unique_ptr<SerialComponent> CreateSerialPort();

}  // namespace quorva
