#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "portscan/PortScanner.h"
#include "receive/ReceiveEditorWindow.h"
#include "receive/ReceiveSide.h"
#include "serial/PortControl.h"
#include "serial/SerialComponent.h"
#include "transmit/TransmitSide.h"

namespace quorva {

// The port scan's side of the main window: the scanner over the six scan ports, shown in the
// receive editor in its scan form, and the buttons of the editor's auto-scan panel.
class ScanSide {
 public:
  struct Services {
    Dialogs& dialogs;
    // Writes the settings file (telling the operator when that fails).
    std::function<void()> saveSettings;
    // Shows the current machine's details again.
    std::function<void()> showSelectedMachine;
  };

  ScanSide(QWidget* window, SerialComponent& port, const std::vector<SerialComponent*>& scanPorts,
           MachineTable& machines, PortControl& control, ReceiveSide& receive,
           TransmitSide& transmit, Services services);

  PortScanner& Scanner() { return scanner_; }
  // The machine menu's Port Scan, for machine.
  void StartPortScan(int machine);

  // The auto-scan panel's Help and Save Parameters to the scanner, which must outlive the window.
  static void ConnectCommands(ReceiveEditorWindow& window, PortScanner& scanner);

 private:
  void ShowInfo(const QString& text);

  QWidget* owner_;
  ReceiveEditorWindow& editorWindow_;
  ReceiveEditor& editor_;
  PortScanner scanner_;
};

}  // namespace quorva
