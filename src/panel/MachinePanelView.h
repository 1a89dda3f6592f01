#pragma once

#include <QString>

namespace quorva {

// What the machine icons and the details show, as the machine panel drives them. Machines are
// numbered 1 to 14; number 0 is the placeholder set of transmit controls.
class MachinePanelView {
 public:
  virtual ~MachinePanelView() = default;

  virtual void ShowMachineIcon(int machine, const QString& name) = 0;
  virtual void HideMachineIcon(int machine) = 0;
  virtual void SetIconName(int machine, const QString& name) = 0;
  // The thin border of the selected machine's icon.
  virtual void SetIconBorder(int machine, bool shown) = 0;
  virtual void HideBadPortMarker() = 0;

  // The machine's file name box, transmit buffer, queue and path list.
  virtual void SetTransmitControlsVisible(int machine, bool visible) = 0;
  virtual void HideTransferProgress() = 0;

  // The name and description of the selected machine, in black.
  virtual void ShowDetails(const QString& name, const QString& description) = 0;
  // A new name for the selected machine; its description, and any port failure shown, stay.
  virtual void ShowName(const QString& name) = 0;
  // The cover over the details while no machine is selected.
  virtual void SetCoverShown(bool shown) = 0;

  // The rename box over the machine's name, filled with text, all of it selected, with the focus.
  virtual void ShowRenameBox(int machine, const QString& text) = 0;
  virtual void HideRenameBox() = 0;
  virtual QString RenameText() const = 0;
};

}  // namespace quorva
