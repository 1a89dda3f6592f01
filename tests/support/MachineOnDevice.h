#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QString>
#include <memory>

#include "common/SystemClock.h"
#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "serial/QtSerialComponent.h"
#include "serial/SerialDriver.h"
#include "support/QuietPortFailureView.h"
#include "support/ScopedEnvironmentVariable.h"

namespace quorva::testing_support {

// Machine 1, the only machine, selected, on COM1, with COM1 mapped to a device (a
// pseudo-terminal's slave, one end of a socat pair) through QUORVA_COM1: the program's own serial
// component on the system clock, configured as the program configures a machine's port. A test
// sets the machine's fields it needs, then configures the port.
class MachineOnDevice {
 public:
  // driver: what the component runs on; the program's own (PortDriver) when none is given.
  explicit MachineOnDevice(const QString& device, std::unique_ptr<SerialDriver> driver = nullptr);

  MachineRecord& Machine() { return machines.Machine(1); }
  // Configures and opens COM1 for machine 1, waiting for a network port's connection to stand or
  // fail; whether it is open (LastError() tells why not).
  bool ConfigurePort();

  SystemClock clock;
  ClockScope clockScope{clock};
  QtSerialComponent port;
  MachineTable machines;
  QuietPortFailureView failure;
  PortControl control{port, machines, failure};

 private:
  ScopedEnvironmentVariable com1_;
};

}  // namespace quorva::testing_support

#endif
