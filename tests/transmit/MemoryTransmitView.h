/*
 * Stands in for the window's transfer controls with plain public members, so that tests need no
 * window. The control accessors hand out references to those members, so what the code under test
 * changes through the interface is what a test reads directly afterwards. The setters keep just
 * the last value given.
 */
#pragma once

#include <array>
#include <optional>

#include "support/MemoryControls.h"
#include "transmit/TransmitView.h"

namespace quorva::testing_support {

// The transfer's controls of the main window, in memory, laid out as at start-up.
class MemoryTransmitView : public TransmitView {
 public:
  MemoryTransmitView() {
    sendButton.visible = true;
    sendButton.text = "Send";
    pause.caption = "Pause";
  }

  Control& PreparingPanel() override { return preparing; }
  LabelControl& PreparingCaption() override { return preparingCaption; }
  void SetPreparingBar(int left, int right) override { bar = {left, right}; }
  // A fixed width, so that bar positions worked out from it are the same in every run.
  int PreparingPanelWidth() const override { return 2895; }
  void SetBusyCursor(bool b) override { busy = b; }
  ProgressControl& ProgressBar() override { return progress; }
  LabelControl& Percent() override { return percent; }
  LabelControl& SendButton() override { return sendButton; }
  ToggleControl& Pause() override { return pause; }
  Control& StopButton() override { return stop; }
  Control& WaitingPanel() override { return waiting; }
  // Until the first call waitingForm stays empty, which a test can tell from a form that was set.
  void SetWaitingPanelForm(WaitingPanelForm form) override { waitingForm = form; }
  Control& RepeatPanel() override { return repeat; }
  LabelControl& RepeatCaption() override { return repeatCaption; }
  ToggleControl& RepeatCancel() override { return repeatCancel; }

  MemoryControl preparing;
  MemoryLabel preparingCaption;
  std::pair<int, int> bar{0, 0};
  bool busy = false;
  MemoryProgress progress;
  MemoryLabel percent;
  MemoryLabel sendButton;
  MemoryToggle pause;
  MemoryControl stop;
  MemoryControl waiting;
  std::optional<WaitingPanelForm> waitingForm;  // none: as laid out
  MemoryControl repeat;
  MemoryLabel repeatCaption;
  MemoryToggle repeatCancel;
};

}  // namespace quorva::testing_support
