#pragma once

#include <functional>

#include "config/MachineTable.h"
#include "panel/MachinePanelView.h"
#include "panel/UpperPanel.h"
#include "serial/PortFailureView.h"
#include "transmit/TransmitPane.h"

namespace quorva {

// The machine panel's view on the main window's widgets: the icons and details of the upper
// panel and the per-machine controls of the transmit pane; also where a port that cannot be
// opened is shown.
class MachinePanelDisplay : public MachinePanelView, public PortFailureView {
 public:
  MachinePanelDisplay(UpperPanel& upper, TransmitPane& transmit, const MachineTable& machines);

  void ShowMachineIcon(int machine, const QString& name) override;
  void HideMachineIcon(int machine) override;
  void SetIconName(int machine, const QString& name) override;
  void SetIconBorder(int machine, bool shown) override;
  void HideBadPortMarker() override;
  void SetTransmitControlsVisible(int machine, bool visible) override;
  void HideTransferProgress() override;
  void ShowDetails(const QString& name, const QString& description) override;
  void ShowName(const QString& name) override;
  void SetCoverShown(bool shown) override;
  void ShowRenameBox(int machine, const QString& text) override;
  void HideRenameBox() override;
  QString RenameText() const override;

  void SetBadPortMarker(int machine, bool visible) override;
  void ShowPortAttention(const QString& text, const QString& details) override;
  bool ShowsMachine(int machine) const override;

 private:
  UpperPanel& upper_;
  TransmitPane& transmit_;
  const MachineTable& machines_;
};

}  // namespace quorva
