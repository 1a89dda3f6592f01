#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "serial/QtSerialComponent.h"
#include "serial/ReceiveLimits.h"
#include "sim/SimAdapterDriver.h"
#include "sim/SimBench.h"
#include "support/QtPrinters.h"
#include "support/QuietPortFailureView.h"
#include "support/RecordingDialogs.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/ProgramLoader.h"
#include "transmit/SendCommand.h"
#include "transmit/TransferControl.h"

namespace quorva::testing_support {

// Machine 1 cabled to a virtual CNC on COM1, selected and configured, with the whole transmit
// side of the program around it: a few lines make "a FANUC machine at 9600 7E1". The port is the
// simulated component, or the program's own component over a simulated USB adapter.
class TransmitRig {
 public:
  using Settings = std::initializer_list<std::pair<Field, const char*>>;
  // A USB adapter whose transmit buffer holds so many bytes the driver's queue does not count.
  struct OverAdapter {
    int bufferBytes;
  };

  explicit TransmitRig(const char* framing = "9600 7E1", Settings settings = {},
                       std::optional<OverAdapter> adapter = std::nullopt)
      : bench(sim::Framing::Of(framing)),
        adapterPort(
            adapter ? std::make_unique<QtSerialComponent>(std::make_unique<sim::SimAdapterDriver>(
                                                              bench.Hub(), adapter->bufferBytes),
                                                          bench.Clock())
                    : nullptr),
        port(adapterPort ? *adapterPort : static_cast<SerialComponent&>(bench.Port())) {
    if (adapterPort) bench.Port().SetOpen(false);  // the line is the adapter's
    MachineRecord& record = machines.Machine(1);
    record = MachineRecord::NewMachine();
    const sim::Framing f = sim::Framing::Of(framing);
    record[Field::MCDRATE] = QString::number(f.bitsPerSecond);
    record[Field::MCDBITS] = QString::number(f.dataBits);
    record[Field::MCPARITY] = f.parity == sim::Parity::kNone   ? "None"
                              : f.parity == sim::Parity::kEven ? "Even"
                                                               : "Odd";
    record[Field::MCSBITS] = QString::number(f.stopBits);
    for (const auto& [field, value] : settings) record[field] = QString::fromLatin1(value);
    machines.SetMachineCount(1);
    machines.SetCurrentMachine(1);
    // As the main window sets them at start-up.
    ApplyReceiveLimits(port);
    control.ConfigurePort(1);
  }

  sim::VirtualCnc& Cnc() { return bench.Cnc(); }
  SerialComponent& Port() { return port; }
  QByteArray Received() const { return const_cast<sim::SimBench&>(bench).Cnc().ReceivedBytes(); }
  void SetProgram(const QString& text) { programs.Program(1).SetText(text); }
  // The Pause toggle goes down or up, as the operator's click puts it.
  void Pause(bool down) {
    view.pause.down = down;
    transfer.OnPauseToggled(down);
  }

  // Runs an action after ms of virtual time, at the first yield due.
  void After(int ms, std::function<void()> action) { bench.Clock().After(ms, std::move(action)); }
  double Seconds() const { return sim::ToSeconds(const_cast<sim::SimBench&>(bench).Elapsed()); }

  sim::SimBench bench;
  std::unique_ptr<SerialComponent> adapterPort;
  SerialComponent& port;
  MachineTable machines;
  MachinePrograms programs;
  MemoryTransmitView view;
  RecordingDialogs dialogs;
  testing_support::QuietPortFailureView failure;
  PortControl control{port, machines, failure};
  TransferControl transfer{port, view};
  DiskSender disk{port, machines, programs, view, transfer};
  BlockTransmitter blocks{port, machines, programs, view, transfer, disk};
  std::unique_ptr<Ticker> inputGuard =
      TheClock().CreateTicker(100, [this] { transfer.GuardInput(); });
  SendCommand send{port, machines, programs, view, transfer, blocks, disk, dialogs, *inputGuard};
  ProgramLoader loader{programs, view, transfer, dialogs};
};

}  // namespace quorva::testing_support
