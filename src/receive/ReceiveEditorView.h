#pragma once

#include "common/Controls.h"

namespace quorva {

// The receive editor window as its logic sees it: a modal window with a file-name box, a text
// area, the machine name, two notes, the activity band and the auto-scan panel.
class ReceiveEditorView {
 public:
  virtual ~ReceiveEditorView() = default;

  // Shows the window modally; returns when it has been closed.
  virtual void ShowModal() = 0;
  virtual bool IsShown() const = 0;
  virtual void Close() = 0;
  // Width of the window in layout units (the activity band wraps round at it).
  virtual int Width() const = 0;

  virtual TextControl& FileNameBox() = 0;   // txtFName
  virtual TextControl& TextArea() = 0;      // txtFile
  virtual LabelControl& MachineName() = 0;  // Text2
  // The "Address" label and the file-name box: usable or greyed out (during a port scan).
  virtual void SetAddressEnabled(bool enabled) = 0;
  virtual void SetBusyCursor(bool busy) = 0;

  virtual Control& OverflowNote() = 0;
  virtual Control& ScanNote() = 0;
  virtual Control& AutoScanPanel() = 0;  // frmAutoInf
  // The results of a port scan in the auto-scan panel.
  virtual ToggleControl& FlowDetected() = 0;        // chkCTSOK, "Hardware CTS/RTS"
  virtual ToggleControl& RateDetected() = 0;        // chkSpeedOK, "Data Rate/Speed"
  virtual ToggleControl& WordLengthDetected() = 0;  // chkDBitsOK, "Word Length"
  virtual ToggleControl& ParityDetected() = 0;      // chkParityOK, "Parity"
  virtual LabelControl& FlowResult() = 0;           // txtAutoFlow
  virtual LabelControl& ScanPortNumber() = 0;       // txtAutoPortNo
  virtual LabelControl& ScanSetting() = 0;          // txtAutoParas

  // The two pictures of the activity band, scrlbar(1) and scrlbar(2).
  virtual void SetBandVisible(bool visible) = 0;
  virtual int BandLeft(int picture) const = 0;
  virtual void SetBandLeft(int picture, int left) = 0;
};

}  // namespace quorva
