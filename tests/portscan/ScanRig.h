#pragma once

#include <array>
#include <memory>

#include "config/MachineTable.h"
#include "portscan/PortScanner.h"
#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/PortControl.h"
#include "serial/ReceiveLimits.h"
#include "sim/SimClock.h"
#include "sim/SimHub.h"
#include "sim/SimSerialPort.h"
#include "support/QtPrinters.h"
#include "support/QuietPortFailureView.h"
#include "support/RecordingDialogs.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva::testing_support {

// The PC's six COM ports on the simulated hub, the machine's own port and six scan ports, the
// receive editor in memory and the scanner, as the main window wires them. Controls are cabled
// to ports with Connect.
class ScanRig {
 public:
  // As the main window sets them up at start.
  static std::array<std::unique_ptr<sim::SimSerialPort>, 6> MakeScanPorts(sim::SimHub& hub) {
    std::array<std::unique_ptr<sim::SimSerialPort>, 6> ports;
    for (auto& scan : ports) {
      scan = std::make_unique<sim::SimSerialPort>(hub);
      ApplyReceiveLimits(*scan);
    }
    return ports;
  }

  ScanRig() {
    machines.SetMachineCount(1);
    machines.Machine(1) = MachineRecord::NewMachine();
    machines.SetCurrentMachine(1);
    editor.onShowing = [this] { editor.autoScan.visible = scanner.ScanMode(); };
    editor.onClosed = [this] { scanner.ScanTimer().SetEnabled(false); };
    inputGuard->SetEnabled(true);
    // However a test goes, its scan ends.
    clock.After(900'000, [this] { editor.Close(); });
  }

  // A control cabled to COM number com.
  sim::VirtualCnc& Connect(int com, const char* framing) {
    return hub.Connect(com - 1, sim::Framing::Of(framing)).Cnc();
  }
  sim::SimSerialPort& Scan(int com) { return *scanPorts.at(com - 1); }

  // A program as a control punches it: upper-case NC code, mostly readable characters.
  static QByteArray NcProgram() {
    QByteArray program = "%\r\nO1234\r\n";
    for (int n = 10; n < 400; n += 10) {
      program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n * 3) + ".5 Y-" +
                 QByteArray::number(n / 7) + " F250\r\n";
    }
    return program + "M30\r\n%\r\n";
  }
  void After(int ms, std::function<void()> action) { clock.After(ms, std::move(action)); }
  double Seconds() const { return sim::ToSeconds(clock.Elapsed()); }

  sim::SimClock clock;
  ClockScope scope{clock};
  sim::SimHub hub{clock};
  sim::SimSerialPort port{hub};
  std::array<std::unique_ptr<sim::SimSerialPort>, 6> scanPorts = MakeScanPorts(hub);
  MachineTable machines;
  testing_support::QuietPortFailureView failure;
  PortControl control{port, machines, failure};
  MemoryEditorView editor;
  RecordingDialogs dialogs;
  Receiver receiver{port, machines, control, editor};
  int saves = 0;
  int shownAgain = 0;
  QString info;
  PortScanner scanner{port,
                      {scanPorts[0].get(), scanPorts[1].get(), scanPorts[2].get(),
                       scanPorts[3].get(), scanPorts[4].get(), scanPorts[5].get()},
                      machines,
                      control,
                      receiver,
                      editor,
                      dialogs,
                      {[this] { ++saves; }, [this] { ++shownAgain; },
                       [this](const QString& text) { info = text; }}};
  // Timer2 also guards the scan ports while a scan runs.
  std::unique_ptr<Ticker> inputGuard = TheClock().CreateTicker(100, [this] {
    for (auto& scan : scanPorts) {
      if (scanner.ScanMode() && scan->IsOpen() && scan->InCount() >= 6001) scan->FlushInput();
    }
  });
};

}  // namespace quorva::testing_support
