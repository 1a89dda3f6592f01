#pragma once

#include <array>

#include "config/MachineRecord.h"

namespace quorva {

// Every configured machine, by its number 1 to MaxMachines, with the selected machine and the
// window-layout values kept in the settings file beside them.
class MachineTable {
 public:
  static constexpr int MaxMachines = 14;

  // Rows 1 to MaxMachines; row 0 exists but is never a machine.
  MachineRecord& Machine(int number);
  const MachineRecord& Machine(int number) const;

  int MachineCount() const { return machineCount_; }
  void SetMachineCount(int count);

  // 0 for none, else 1 to MachineCount().
  int CurrentMachine() const { return currentMachine_; }
  void SetCurrentMachine(int number) { currentMachine_ = number; }
  bool HasCurrentMachine() const { return currentMachine_ != 0; }
  // The record of the current machine; only valid while there is one.
  MachineRecord& Current() { return Machine(currentMachine_); }
  const MachineRecord& Current() const { return Machine(currentMachine_); }

  int PageHeight() const { return pageHeight_; }
  void SetPageHeight(int height) { pageHeight_ = height; }
  int DragBarYPos() const { return dragBarYPos_; }
  void SetDragBarYPos(int top) { dragBarYPos_ = top; }
  int FontSize() const { return fontSize_; }
  void SetFontSize(int points) { fontSize_ = points; }

  // Empties every row.
  void ClearRows();

 private:
  std::array<MachineRecord, MaxMachines + 1> rows_{};
  int machineCount_ = 0;
  int currentMachine_ = 0;
  int pageHeight_ = 0;
  int dragBarYPos_ = 0;
  int fontSize_ = 10;
};

}  // namespace quorva
