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

// The controls of the main window that the transmit logic fills and reads. Machine number 0 is
// the placeholder set shown while no machine is selected.
class TransmitView {
 public:
  virtual ~TransmitView() = default;

  virtual TextControl& Buffer(int machine) = 0;       // txBuffer
  virtual ListControl& Queue(int machine) = 0;        // txQueue: file names
  virtual ListControl& Paths(int machine) = 0;        // List1: full paths, never shown
  virtual TextControl& FileNameBox(int machine) = 0;  // txFileName: path of the loaded file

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
