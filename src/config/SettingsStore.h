#pragma once

#include "common/Dialogs.h"
#include "config/LayoutHost.h"
#include "config/MachineTable.h"
#include "config/SettingsFile.h"

namespace quorva {

// The one way the program loads and saves "Quorva.ini": every change is written at once, and a
// save that fails tells the operator which file and why, because a machine's settings that only
// live in memory are lost at the next start.
class SettingsStore {
 public:
  SettingsStore(const SettingsFile& file, MachineTable& machines, LayoutHost& layout,
                Dialogs& dialogs);

  // Replaces the machine table and the layout values with what the file holds.
  void LoadMachines();

  // Once at start, after the first load and before any save: when the file holds machines the
  // load could not read (a hand edit gone wrong), the next save would drop them. The file is
  // copied aside first and the operator told where the copy is.
  void KeepUnreadMachines();

  // Writes every machine except number skip (0 for none) and the layout. On failure shows a
  // warning and returns false.
  bool SaveMachines(int skip);

  // The save at exit: failures are ignored, since the program ends at once.
  void SaveAtExit();

  const SettingsFile& File() const { return file_; }

 private:
  const SettingsFile& file_;
  MachineTable& machines_;
  LayoutHost& layout_;
  Dialogs& dialogs_;
};

}  // namespace quorva
