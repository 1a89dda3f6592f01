#pragma once

#include <QString>
#include <functional>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "transmit/ProgramLoader.h"
#include "transmit/MachineProgram.h"

namespace quorva {

// The machine menu's Open: picks a program file for the current machine, offers to make its
// folder the machine's default, and queues the file; the first file of a queue is loaded at once.
class ProgramOpener {
 public:
  static inline const QString kFolderQuestionTitle = QStringLiteral("New folder location");
  static inline const QString kFolderQuestion =
      QStringLiteral("Do you want to make this folder into the default for this CNC?");

  struct Services {
    MachineTable& machines;
    Dialogs& dialogs;
    ProgramLoader& loader;
    MachinePrograms& programs;
    // Writes the settings file; false when that failed (the operator has been told).
    std::function<bool()> saveMachines;
  };

  explicit ProgramOpener(Services services);

  void OpenProgram();

 private:
  // Offers folder as the machine's new default; false when a save of it failed.
  bool OfferDefaultFolder(MachineRecord& machine, const QString& folder);

  Services s_;
};

}  // namespace quorva
