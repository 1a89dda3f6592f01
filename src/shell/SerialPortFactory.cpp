/*
 * Binds the SerialComponent interface to QtSerialComponent.
 */
#include "shell/SerialPortFactory.h"

#include "serial/QtSerialComponent.h"

namespace quorva {

// Each call makes a new port, owned by the caller.
std::unique_ptr<SerialComponent> CreateSerialPort() { return std::make_unique<QtSerialComponent>(); }

}  // namespace quorva
