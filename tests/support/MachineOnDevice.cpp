#include "support/MachineOnDevice.h"

#ifndef Q_OS_WIN

#include "serial/PortDriver.h"

namespace quorva::testing_support {

namespace {

std::unique_ptr<SerialDriver> OrQtDriver(std::unique_ptr<SerialDriver> driver) {
  if (driver) return driver;
  return std::make_unique<PortDriver>();
}

}  // namespace

MachineOnDevice::MachineOnDevice(const QString& device, std::unique_ptr<SerialDriver> driver)
    : port(OrQtDriver(std::move(driver)), clock), com1_("QUORVA_COM1", device.toLocal8Bit()) {
  machines.SetMachineCount(1);
  Machine() = MachineRecord::NewMachine();
  machines.SetCurrentMachine(1);
}

bool MachineOnDevice::ConfigurePort() {
  control.ConfigurePort(1);
  // A network port opens without waiting for its server: the configuration is over once the
  // opens it waits for have settled (the connection gives up within seconds).
  while (control.Configuring()) clock.Idle();
  return port.IsOpen();
}

}  // namespace quorva::testing_support

#endif
