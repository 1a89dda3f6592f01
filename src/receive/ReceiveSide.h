#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "portscan/PortScanner.h"
#include "receive/ReceiveEditor.h"
#include "receive/ReceiveEditorWindow.h"
#include "receive/Receiver.h"
#include "serial/PortControl.h"
#include "transmit/TransmitSide.h"

namespace quorva {

// The receive side of the main window: the receive editor window, receiving into it, and the
// port scan that shares its machinery.
class ReceiveSide {
 public:
  struct Services {
    QString programFolder;
    Dialogs& dialogs;
    // Writes the settings file (telling the operator when that fails).
    std::function<void()> saveSettings;
    // Shows the current machine's details again.
    std::function<void()> showSelectedMachine;
  };

  ReceiveSide(QWidget* window, SerialComponent& port,
              const std::vector<SerialComponent*>& scanPorts, MachineTable& machines,
              PortControl& control, TransmitSide& transmit, Services services);
  ~ReceiveSide();

  Receiver& Receive() { return *receiver_; }
  PortScanner& Scanner() { return *scanner_; }
  ReceiveEditorWindow& Window() { return *window_; }

  // The toolbar's Editor: the window on its own, with no receive running.
  void ShowEditor();

 private:
  void ShowInfo(const QString& text);

  QWidget* owner_;
  ReceiveEditorWindow* window_;
  std::unique_ptr<Receiver> receiver_;
  std::unique_ptr<ReceiveEditor> editor_;
  std::unique_ptr<PortScanner> scanner_;
};

}  // namespace quorva
