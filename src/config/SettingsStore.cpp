/*
 * Passes loads and saves of the machine table and the layout on to the settings file, and turns
 * what comes back into warnings for the operator. File, table, layout and dialogs are all held by
 * reference, so they must outlive the store.
 */
#include "config/SettingsStore.h"

#include <QDir>

namespace quorva {

SettingsStore::SettingsStore(const SettingsFile& file, MachineTable& machines, LayoutHost& layout,
                             Dialogs& dialogs)
    : file_(file), machines_(machines), layout_(layout), dialogs_(dialogs) {}

void SettingsStore::LoadMachines() {
  file_.LoadMachines(machines_);
}

void SettingsStore::KeepUnreadMachines() {
  const std::optional<UnreadMachines> unread = file_.KeepUnreadMachines(machines_);
  // Nothing to say when every machine was read. Otherwise a file holding 5 machines of which 3
  // were read gives "3 of 5 read", and the ending depends on whether the copy could be written.
  if (!unread) return;
  QString text = QStringLiteral(
                     "The settings file holds machines that could not be read (%1 of %2 read). "
                     "They will be missing when the settings are next saved")
                     .arg(unread->read)
                     .arg(unread->held);
  const QString copy = QDir::toNativeSeparators(unread->copy);
  if (unread->failure) {
    text += QStringLiteral(", and a copy of the file could not be kept as \"%1\": %2.")
                .arg(copy, *unread->failure);
  } else {
    text += QStringLiteral("; the file as it was is kept as \"%1\".").arg(copy);
  }
  dialogs_.ShowMessage(kProgramTitle, text, MessageIcon::Warning, MessageButtons::Ok);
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
