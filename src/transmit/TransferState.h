#pragma once

namespace quorva {

// What the rest of the program must know about sending before it changes the selected machine:
// a transfer runs exactly while the Stop button is shown, and a Send waits for the CNC while
// the "Waiting for CNC" panel or the repeat panel is shown.
class TransferState {
 public:
  virtual ~TransferState() = default;
  virtual bool TransferRunning() const = 0;
  virtual bool WaitPanelShown() const = 0;
};

}  // namespace quorva
