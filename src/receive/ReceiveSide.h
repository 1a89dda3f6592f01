#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "receive/ReceiveEditor.h"
#include "receive/ReceiveEditorWindow.h"
#include "receive/Receiver.h"
#include "serial/PortControl.h"
#include "transmit/TransmitSide.h"

namespace quorva {

// The receive side of the main window: the receive editor window and receiving into it. The port
// scan runs on the same machinery (see ScanSide).
class ReceiveSide {
 public:
  struct Services {
    QString programFolder;
    Dialogs& dialogs;
    // Writes the settings file (telling the operator when that fails).
    std::function<void()> saveSettings;
  };

  ReceiveSide(QWidget* window, SerialComponent& port, MachineTable& machines, PortControl& control,
              TransmitSide& transmit, Services services);
  ~ReceiveSide();

  Receiver& Receive() { return *receiver_; }
  ReceiveEditorWindow& Window() { return *window_; }
  ReceiveEditor& Editor() { return *editor_; }

  // The toolbar's Editor: the window on its own, with no receive running.
  void ShowEditor();
  // The same, opening with an archived program in it.
  void ShowEditorWith(const QString& programPath);

 private:
  ReceiveEditorWindow* window_;
  std::unique_ptr<Receiver> receiver_;
  std::unique_ptr<ReceiveEditor> editor_;
};

}  // namespace quorva
