#include "panel/MachinePanel.h"

#include <QStringList>

#include "common/Clock.h"
#include "common/Paths.h"
#include "config/SettingRefusals.h"
#include "config/SetupForm.h"

namespace quorva {

namespace {

constexpr int kColumns = 5;

QString FlowName(const QString& flow) {
  if (flow == u"1") return QStringLiteral("Xon/Xoff");
  if (flow == u"2") return QStringLiteral("RTS/CTS");
  if (flow == u"3") return QStringLiteral("Xon/Xoff (Wait-Xon)");
  if (flow == u"4") return QStringLiteral("Xon/Xoff (Wait-Any)");
  return QStringLiteral("No Flow Control");
}

}  // namespace

MachinePanel::MachinePanel(MachinePanelView& view, Services services) : view_(view), s_(services) {}

QPoint MachinePanel::IconPosition(int machine) {
  return {240 + 1320 * (machine % kColumns), 360 + 1200 * (machine / kColumns)};
}

QPoint MachinePanel::LabelPosition(int machine) {
  return IconPosition(machine) + QPoint(-120, 720);
}

QString MachinePanel::Description(const MachineRecord& m) {
  const QStringList lines = {
      QStringLiteral("Mode: ") + m[Field::MCMODE],
      QString(),
      QStringLiteral("Port: Com") + m[Field::MCPORT],
      QStringLiteral("%1 %2 %3 %4")
          .arg(m[Field::MCDRATE], m[Field::MCPARITY].left(1), m[Field::MCDBITS], m[Field::MCSBITS]),
      FlowName(m[Field::MCFLOW]),
  };
  return lines.join(QStringLiteral("\r\n"));
}

void MachinePanel::BuildMachineIcons() {
  s_.machines.SetCurrentMachine(0);
  view_.SetCoverShown(true);
  for (int n = 1; n <= MachineTable::MaxMachines; ++n) {
    view_.HideMachineIcon(n);
    view_.SetIconBorder(n, false);
    view_.SetTransmitControlsVisible(n, false);
  }
  s_.settings.LoadMachines();
  for (int n = 1; n <= s_.machines.MachineCount(); ++n) {
    const QString& name = s_.machines.Machine(n)[Field::MCNAME];
    if (!name.isEmpty()) view_.ShowMachineIcon(n, name);
  }
  view_.HideTransferProgress();
  view_.HideBadPortMarker();
}

void MachinePanel::ShowSelectedMachine() {
  const int current = s_.machines.CurrentMachine();
  if (current == 0) return;
  view_.HideBadPortMarker();
  for (int n = 1; n <= s_.machines.MachineCount(); ++n) {
    view_.SetIconBorder(n, false);
    view_.SetTransmitControlsVisible(n, false);
  }
  view_.SetIconBorder(current, true);
  view_.SetTransmitControlsVisible(current, true);
  view_.HideTransferProgress();
  const MachineRecord& machine = s_.machines.Current();
  view_.ShowDetails(machine[Field::MCNAME], Description(machine));
  view_.SetCoverShown(false);
}

void MachinePanel::SelectMachine(int machine) {
  // A transfer or a wait for the CNC works on the selected machine and its port.
  if (s_.transfer.TransferRunning() || s_.transfer.WaitPanelShown()) return;
  if (renaming_) CommitRename();
  s_.machines.SetCurrentMachine(machine);
  ShowSelectedMachine();
  s_.port.ConfigurePort(machine);
}

void MachinePanel::AddMachine() {
  if (addRunning_) return;
  // Adding rebuilds the icons, which would take the selected machine from under a transfer.
  if (s_.transfer.TransferRunning() || s_.transfer.WaitPanelShown()) return;
  addRunning_ = true;
  if (s_.machines.MachineCount() < MachineTable::MaxMachines) {
    s_.setup.RunSetup(true, 0);
  } else {
    s_.dialogs.ShowMessage(
        QStringLiteral("Maximum number of MC Icons"),
        QStringLiteral("The maximum number of machine icons has been reached in this version."),
        MessageIcon::Information, MessageButtons::Ok);
  }
  addRunning_ = false;
}

void MachinePanel::EditMachine() {
  if (s_.machines.CurrentMachine() == 0) return;
  s_.setup.RunSetup(false, s_.machines.CurrentMachine());
  // A save in the dialog rebuilt the icons and left nothing selected; otherwise the machine is
  // selected again and its port reconfigured.
  SelectMachine(s_.machines.CurrentMachine());
}

void MachinePanel::DeleteMachine() {
  const int current = s_.machines.CurrentMachine();
  if (current == 0) return;
  const Answer answer = s_.dialogs.ShowMessage(
      QStringLiteral("Delete MC"),
      QStringLiteral("Are you sure you wish to delete the selected Machine?"),
      MessageIcon::Question, MessageButtons::YesNo);
  if (answer != Answer::Yes) return;
  // The file is written without the machine and read back: the later machines move down one,
  // and each takes its own program with it. Had the write failed, nothing would move.
  if (s_.settings.SaveMachines(current)) s_.programs.MoveDown(current);
  BuildMachineIcons();
  s_.machines.SetCurrentMachine(0);
}

void MachinePanel::StartRename() {
  const int current = s_.machines.CurrentMachine();
  if (current == 0) return;
  renaming_ = true;
  view_.ShowRenameBox(current, s_.machines.Current()[Field::MCNAME]);
}

void MachinePanel::CommitRename() {
  // Hiding the box takes its focus away, which commits again: only the first one counts.
  if (!renaming_) return;
  renaming_ = false;
  view_.HideRenameBox();
  Yield();
  const int current = s_.machines.CurrentMachine();
  if (current == 0) return;
  const QString text = view_.RenameText();
  MachineRecord& machine = s_.machines.Machine(current);
  if (text == machine[Field::MCNAME]) return;
  // An empty name would end the machine list at the next start, losing this machine and every
  // one after it: the old name stays.
  if (SetupForm::TrimSpaces(text).isEmpty()) return;
  // A name the settings file cannot keep as it is would cost this or other machines their
  // settings at the next start: the old name stays, and the operator learns why.
  if (const auto refusal = StoreRefusal(Field::MCNAME, text)) {
    s_.dialogs.ShowMessage(kProgramTitle, *refusal, MessageIcon::Warning, MessageButtons::Ok);
    return;
  }
  machine[Field::MCNAME] = text;
  view_.SetIconName(current, text);
  // The left panel shows the selected machine: its new name at once.
  view_.ShowName(text);
  s_.settings.SaveMachines(0);
}

void MachinePanel::DropFiles(int machine, const QStringList& paths) {
  SelectMachine(machine);
  const int current = s_.machines.CurrentMachine();
  for (const QString& path : paths) {
    s_.programs.Program(current).AddToQueue(path, FileNameOf(path));
  }
}

}  // namespace quorva
