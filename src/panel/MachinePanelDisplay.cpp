/*
 * Forwards the machine panel's view calls to the widgets: icon, detail and rename calls go to
 * upper_, the per-machine controls and the progress display to transmit_. Nothing is cached here;
 * the machine table is read on each call that must know which machine is selected.
 */
#include "panel/MachinePanelDisplay.h"

namespace quorva {

// All three are kept by reference and must outlive this object.
MachinePanelDisplay::MachinePanelDisplay(UpperPanel& upper, TransmitPane& transmit,
                                         const MachineTable& machines)
    : upper_(upper), transmit_(transmit), machines_(machines) {}

void MachinePanelDisplay::ShowMachineIcon(int machine, const QString& name) {
  upper_.IconArea()->ShowIcon(machine, name);
}

void MachinePanelDisplay::HideMachineIcon(int machine) {
  upper_.IconArea()->HideIcon(machine);
}

void MachinePanelDisplay::SetIconName(int machine, const QString& name) {
  upper_.IconArea()->NameLabel(machine)->setText(name);
}

void MachinePanelDisplay::SetIconBorder(int machine, bool shown) {
  upper_.IconArea()->Icon(machine)->SetBorder(shown);
}

// No machine check, unlike SetBadPortMarker: a new selection uses this to clear a marker left on
// the previous machine's icon.
void MachinePanelDisplay::HideBadPortMarker() {
  upper_.IconArea()->BadPortMarker()->hide();
}

void MachinePanelDisplay::SetTransmitControlsVisible(int machine, bool visible) {
  transmit_.SetMachineControlsVisible(machine, visible);
}

void MachinePanelDisplay::HideTransferProgress() {
  transmit_.Progress()->hide();
  transmit_.Percent()->hide();
}

void MachinePanelDisplay::ShowDetails(const QString& name, const QString& description) {
  upper_.ShowDetails(name, description);
}

void MachinePanelDisplay::ShowName(const QString& name) {
  upper_.ShowName(name);
}

void MachinePanelDisplay::SetCoverShown(bool shown) {
  upper_.Cover()->setVisible(shown);
}

void MachinePanelDisplay::ShowRenameBox(int machine, const QString& text) {
  upper_.IconArea()->ShowRenameBox(machine, text);
}

void MachinePanelDisplay::HideRenameBox() {
  upper_.IconArea()->RenameBox()->hide();
}

// CommitRename calls this after HideRenameBox, so the text has to survive the hiding.
QString MachinePanelDisplay::RenameText() const {
  return upper_.IconArea()->RenameBox()->text();
}

void MachinePanelDisplay::SetBadPortMarker(int machine, bool visible) {
  // The marker blinks while window events run: when the operator has selected another machine
  // meanwhile, the rest of the blink must not mark or unmark that machine's icon.
  if (machine != machines_.CurrentMachine()) return;
  upper_.SetBadPortMarker(machine, visible);
}

void MachinePanelDisplay::ShowPortAttention(const QString& text, const QString& details) {
  upper_.ShowPortAttention(text, details);
}

// CurrentMachine() is 0 while nothing is selected, so comparing alone would answer true for
// machine 0; the first test rules that out.
bool MachinePanelDisplay::ShowsMachine(int machine) const {
  return machines_.HasCurrentMachine() && machines_.CurrentMachine() == machine;
}

}  // namespace quorva
