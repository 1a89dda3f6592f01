#pragma once

#include "common/Controls.h"

namespace quorva {

// What the "Waiting for CNC" panel is shown for. Alone it tells the operator that the CNC holds
// the output; the wait for a start signal shows it with its buttons, and its "?" widens it to the
// explanation.
enum class WaitingPanelForm {
  kStartSignal,  // the wait for a start signal: the caption, "?" and "Don't wait"
  kExplained,    // the same wait with the explanation and Cancel
  kIndicator,    // the caption alone, while the CNC holds the output
};

// The transfer's own controls of the main window, which the transmit logic shows and hides. The
// programs themselves (buffers, queues, file paths) are not here: they live in MachinePrograms,
// which the window shows.
class TransmitView {
 public:
  virtual ~TransmitView() = default;

  // The file preparation notice Frame8, its caption Label7 and moving bar Line26.
  virtual Control& PreparingPanel() = 0;
  virtual LabelControl& PreparingCaption() = 0;
  virtual void SetPreparingBar(int left, int right) = 0;
  virtual int PreparingPanelWidth() const = 0;
  virtual void SetBusyCursor(bool busy) = 0;

  virtual ProgressControl& ProgressBar() = 0;  // PBar1
  virtual LabelControl& Percent() = 0;         // txtPCent
  virtual LabelControl& SendButton() = 0;      // cmdTX: its caption and visibility
  virtual ToggleControl& Pause() = 0;          // chkTXPause
  virtual Control& StopButton() = 0;           // cmdStop

  virtual Control& WaitingPanel() = 0;  // Frame9, "Waiting for CNC"
  // Gives the waiting panel the form for a use; it shows or hides by WaitingPanel() alone.
  virtual void SetWaitingPanelForm(WaitingPanelForm form) = 0;
  virtual Control& RepeatPanel() = 0;         // Frame10
  virtual LabelControl& RepeatCaption() = 0;  // Label11
  virtual ToggleControl& RepeatCancel() = 0;  // Check1
};

}  // namespace quorva
