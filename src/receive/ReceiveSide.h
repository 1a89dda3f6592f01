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
#include "transmit/MachineProgram.h"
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
              MachinePrograms& programs, TransmitSide& transmit, Services services);
  ~ReceiveSide();

  Receiver& Receive() { return *receiver_; }
  ReceiveEditorWindow& Window() { return *window_; }
  ReceiveEditor& Editor() { return *editor_; }

  // A receive from machine into the editor.
  void StartReceive(int machine);
  // The toolbar's Editor: the window on its own, for machine (0: none), with no receive running.
  void ShowEditor(int machine);
  // The same, opening with an archived program in it.
  void ShowEditorWith(int machine, const QString& programPath);

 private:
  ReceiveEditorWindow* window_;
  std::unique_ptr<Receiver> receiver_;
  std::unique_ptr<ReceiveEditor> editor_;
};

}  // namespace quorva
