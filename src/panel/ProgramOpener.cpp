#include "panel/ProgramOpener.h"

#include "common/Paths.h"
#include "config/SettingRefusals.h"

namespace quorva {

namespace {

bool IsBlank(const QString& path) {
  return path.count(u' ') == path.size();
}

}  // namespace

ProgramOpener::ProgramOpener(Services services) : s_(std::move(services)) {}

void ProgramOpener::OpenProgram() {
  const int current = s_.machines.CurrentMachine();
  if (current == 0) return;
  MachineRecord& machine = s_.machines.Machine(current);

  const std::optional<QString> chosen = s_.dialogs.ChooseFileToOpen(machine[Field::MCFOLDER]);
  if (!chosen) return;
  const QString& path = *chosen;

  // Settings are compared exactly: a folder that differs only in letter case is a new one.
  const QString folder = FolderOf(path);
  if (folder != machine[Field::MCFOLDER] && !OfferDefaultFolder(machine, folder)) return;
  if (IsBlank(path)) return;

  s_.loader.AddToQueue(current, path);
  MachineProgram& program = s_.programs.Program(current);
  if (program.QueueCount() == 1) {
    // Only the operator's selections run the queue's load; one made by the program loads here.
    program.SetQueueIndex(0);
    s_.loader.LoadQueuedFile(current);
  }
}

bool ProgramOpener::OfferDefaultFolder(MachineRecord& machine, const QString& folder) {
  // A folder whose path the settings file cannot hold as it is (a line break in a folder's name
  // would write a setting of its own) is not offered; the file opens all the same.
  if (WriteFault(folder)) return true;
  const Answer answer = s_.dialogs.ShowMessage(kFolderQuestionTitle, kFolderQuestion,
                                               MessageIcon::Question, MessageButtons::YesNo);
  if (answer != Answer::Yes) return true;
  machine[Field::MCFOLDER] = folder;
  return s_.saveMachines();
}

}  // namespace quorva
