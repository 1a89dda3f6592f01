#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include "support/MachineOnDevice.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/TransferControl.h"

namespace quorva::testing_support {

// The transmit side of the program around a machine on a device, as the Send command runs it,
// with the transmit pane in memory: put a program into programs.Program(1) and send it with blocks.
struct DeviceSenders {
  explicit DeviceSenders(MachineOnDevice& machine)
      : transfer(machine.port, view),
        disk(machine.port, machine.machines, programs, view, transfer),
        blocks(machine.port, machine.machines, programs, view, transfer, disk) {}

  MachinePrograms programs;
  MemoryTransmitView view;
  TransferControl transfer;
  DiskSender disk;
  BlockTransmitter blocks;
};

}  // namespace quorva::testing_support

#endif
