#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "config/SettingsStore.h"
#include "panel/MachinePanelView.h"
#include "panel/SetupLauncher.h"
#include "serial/PortControl.h"
#include "transmit/MachineProgram.h"
#include "transmit/TransferState.h"

namespace quorva {

// The machine icons: building them from the settings file, selecting a machine (which shows its
// transmit controls and details and configures the port for it), adding, editing, deleting and
// renaming machines, and taking program files dropped onto an icon.
class MachinePanel {
 public:
  struct Services {
    MachineTable& machines;
    MachinePrograms& programs;
    SettingsStore& settings;
    PortControl& port;
    const TransferState& transfer;
    SetupLauncher& setup;
    Dialogs& dialogs;
  };

  MachinePanel(MachinePanelView& view, Services services);

  // Where icon n sits in the icon area (slot n; slot 0 is Add Machine), and its name label.
  static QPoint IconPosition(int machine);
  static QPoint LabelPosition(int machine);

  // The details text of a machine.
  static QString Description(const MachineRecord& machine);

  void BuildMachineIcons();
  void ShowSelectedMachine();
  void SelectMachine(int machine);
  void AddMachine();
  void EditMachine();
  void DeleteMachine();
  void StartRename();
  void CommitRename();
  bool Renaming() const { return renaming_; }
  void DropFiles(int machine, const QStringList& paths);

 private:
  MachinePanelView& view_;
  Services s_;
  bool addRunning_ = false;
  bool renaming_ = false;
};

}  // namespace quorva
