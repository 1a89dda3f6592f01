#include "config/SettingsStore.h"

namespace quorva {

SettingsStore::SettingsStore(const SettingsFile& file, MachineTable& machines, LayoutHost& layout,
                             Dialogs& dialogs)
    : file_(file), machines_(machines), layout_(layout), dialogs_(dialogs) {}

void SettingsStore::LoadMachines() {
  file_.LoadMachines(machines_);
}

bool SettingsStore::SaveMachines(int skip) {
  const SaveResult result = file_.SaveMachines(machines_, skip, layout_);
  if (!result.ok) {
    dialogs_.ShowMessage(kProgramTitle, result.message, MessageIcon::Warning, MessageButtons::Ok);
  }
  return result.ok;
}

void SettingsStore::SaveAtExit() {
  file_.SaveMachines(machines_, 0, layout_);
}

}  // namespace quorva
