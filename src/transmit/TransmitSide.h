#pragma once

#include <QObject>
#include <array>
#include <memory>

#include "common/BusyCursor.h"
#include "common/Dialogs.h"
#include "common/PlainTextControl.h"
#include "common/WidgetControls.h"
#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/ProgramLoader.h"
#include "transmit/SendCommand.h"
#include "transmit/TransferControl.h"
#include "transmit/TransferState.h"
#include "transmit/TransmitPane.h"
#include "transmit/TransmitView.h"

namespace quorva {

// The transmit side of the main window: the transmit logic over the controls of the transmit
// pane, and the pane's buttons, queues and buffers wired to it.
class TransmitSide : public QObject, public TransmitView, public TransferState {
  Q_OBJECT

 public:
  TransmitSide(TransmitPane& pane, SerialComponent& port, MachineTable& machines,
               PortControl& control, Dialogs& dialogs);
  ~TransmitSide() override;

  TransferControl& Transfer() { return transfer_; }
  ProgramLoader& Loader() { return loader_; }
  SendCommand& Sender() { return send_; }
  // The machines after a deleted one take the numbers one lower: each set n + 1 of buffer, queue,
  // path list and file name box takes the place of set n from deleted on; the last is emptied.
  void MoveMachineControlsDown(int deleted);
  // Timer2: keeps unread input from piling up in the ports.
  Ticker& InputGuard() { return *timer2_; }

  bool TransferRunning() const override;
  bool WaitPanelShown() const override;

  TextControl& Buffer(int machine) override { return *buffers_.at(machine); }
  ListControl& Queue(int machine) override { return *queues_.at(machine); }
  ListControl& Paths(int machine) override { return *paths_.at(machine); }
  TextControl& FileNameBox(int machine) override { return *fileNames_.at(machine); }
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

  TransmitPane& pane_;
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
  std::unique_ptr<Ticker> timer2_;
  SendCommand send_;
  ProgramLoader loader_;
};

}  // namespace quorva
