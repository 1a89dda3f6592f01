#pragma once

namespace quorva {

// What the rest of the program must know about sending before it changes the selected machine:
// whether a transfer runs (from a Send's first check to its end, the wait for a start signal and
// the repeat gap included), and whether the "Waiting for CNC" panel or the repeat panel is shown.
class TransferState {
 public:
  virtual ~TransferState() = default;
  virtual bool TransferRunning() const = 0;
  virtual bool WaitPanelShown() const = 0;
};

}  // namespace quorva
