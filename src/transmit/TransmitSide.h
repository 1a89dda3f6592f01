#pragma once

#include <QObject>
#include <array>
#include <functional>
#include <memory>

#include "common/BusyCursor.h"
#include "common/Dialogs.h"
#include "common/PlainTextControl.h"
#include "common/WidgetControls.h"
#include "config/MachineTable.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/MachineProgram.h"
#include "transmit/ProgramLoader.h"
#include "transmit/SendCommand.h"
#include "transmit/TransferControl.h"
#include "transmit/TransferState.h"
#include "transmit/TransmitPane.h"
#include "transmit/TransmitView.h"

namespace quorva {

// The transmit side of the main window: the transmit logic over the controls of the transmit
// pane, every machine's program shown in the pane's buffers, queues and file name boxes (and the
// operator's edits and choices passed back into it), and the pane's buttons wired to the logic.
class TransmitSide : public QObject, public TransmitView, public TransferState {
  Q_OBJECT

 public:
  // selected: the machine the panel has selected (0 for none), for the Send button.
  TransmitSide(TransmitPane& pane, SerialComponent& port, MachineTable& machines,
               MachinePrograms& programs, Dialogs& dialogs, std::function<int()> selected);
  ~TransmitSide() override;

  TransferControl& Transfer() { return transfer_; }
  ProgramLoader& Loader() { return loader_; }
  SendCommand& Sender() { return send_; }
  // The progress bar and the percentage back to nothing, and out of sight (a receive or a scan
  // begins).
  void ResetTransferProgress();
  // The input guard (the window's Timer2): keeps unread input from piling up in the ports.
  Ticker& InputGuard() { return *inputGuard_; }

  bool TransferRunning() const override;
  bool WaitPanelShown() const override;

  Control& PreparingPanel() override { return preparing_; }
  LabelControl& PreparingCaption() override { return preparingCaption_; }
  void SetPreparingBar(int left, int right) override;
  int PreparingPanelWidth() const override;
  void SetBusyCursor(bool busy) override;
  ProgressControl& ProgressBar() override { return progress_; }
  LabelControl& Percent() override { return percent_; }
  LabelControl& SendButton() override { return sendButton_; }
  ToggleControl& Pause() override { return pause_; }
  Control& StopButton() override { return stop_; }
  Control& WaitingPanel() override { return waiting_; }
  void SetWaitingPanelForm(WaitingPanelForm form) override;
  Control& RepeatPanel() override { return repeat_; }
  LabelControl& RepeatCaption() override { return repeatCaption_; }
  ToggleControl& RepeatCancel() override { return repeatCancel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Connect();
  // Shows machine's program in its set of controls, and keeps showing each change.
  void Show(int machine);
  void ShowChange(int machine, MachineProgram::Change change, const QString& appended);
  // The operator edited the text of machine's buffer.
  void TakeEdit(int machine);

  TransmitPane& pane_;
  MachinePrograms& programs_;
  std::function<int()> selected_;
  // While the program's own change is being shown, the widgets' signals are not the operator's.
  bool showing_ = false;
  std::array<std::unique_ptr<PlainTextControl>, TransmitPane::kCount> buffers_;
  std::array<std::unique_ptr<ListWidgetControl>, TransmitPane::kCount> queues_;
  std::array<std::unique_ptr<ListWidgetControl>, TransmitPane::kCount> paths_;
  std::array<std::unique_ptr<LineEditControl>, TransmitPane::kCount> fileNames_;
  WidgetControl preparing_;
  LabelWidgetControl preparingCaption_;
  ProgressBarControl progress_;
  LineEditControl percent_;
  ButtonCaptionControl sendButton_;
  ButtonToggleControl pause_;
  WidgetControl stop_;
  OverlayWidgetControl waiting_;
  WidgetControl repeat_;
  LabelWidgetControl repeatCaption_;
  ButtonToggleControl repeatCancel_;
  BusyCursor busy_;

  TransferControl transfer_;
  DiskSender disk_;
  BlockTransmitter blocks_;
  std::unique_ptr<Ticker> inputGuard_;
  SendCommand send_;
  ProgramLoader loader_;
};

}  // namespace quorva
