#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <memory>
#include <utility>

#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "serial/ReceiveLimits.h"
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
// side of the program around it: a few lines make "a FANUC machine at 9600 7E1".
class TransmitRig {
 public:
  using Settings = std::initializer_list<std::pair<Field, const char*>>;

  explicit TransmitRig(const char* framing = "9600 7E1", Settings settings = {})
      : bench(sim::Framing::Of(framing)) {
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
    ApplyReceiveLimits(bench.Port());
    control.ConfigurePort();
  }

  sim::VirtualCnc& Cnc() { return bench.Cnc(); }
  SerialComponent& Port() { return bench.Port(); }
  QByteArray Received() const { return const_cast<sim::SimBench&>(bench).Cnc().ReceivedBytes(); }
  void SetProgram(const QString& text) { view.buffers[1].text = text; }

  // Runs an action after ms of virtual time, at the first yield due.
  void After(int ms, std::function<void()> action) { bench.Clock().After(ms, std::move(action)); }
  double Seconds() const { return sim::ToSeconds(const_cast<sim::SimBench&>(bench).Elapsed()); }

  sim::SimBench bench;
  MachineTable machines;
  MemoryTransmitView view;
  RecordingDialogs dialogs;
  testing_support::QuietPortFailureView failure;
  PortControl control{bench.Port(), machines, failure};
  TransferControl transfer{bench.Port(), view};
  DiskSender disk{bench.Port(), machines, control, view, transfer};
  BlockTransmitter blocks{bench.Port(), machines, control, view, transfer, disk};
  std::unique_ptr<Ticker> timer2 = TheClock().CreateTicker(100, [this] { transfer.GuardInput(); });
  SendCommand send{bench.Port(), machines, view, transfer, blocks, disk, dialogs, *timer2};
  ProgramLoader loader{machines, view, transfer, dialogs};
};

}  // namespace quorva::testing_support
