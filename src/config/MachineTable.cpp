/*
 * Guards the fixed array of machine rows: a number outside 0 to 14 throws, while a count outside
 * that range is clamped.
 */
#include "config/MachineTable.h"

#include <algorithm>
#include <stdexcept>

namespace quorva {

MachineRecord& MachineTable::Machine(int number) {
  if (number < 0 || number > MaxMachines) throw std::out_of_range("machine number");
  return rows_[static_cast<std::size_t>(number)];
}

const MachineRecord& MachineTable::Machine(int number) const {
  if (number < 0 || number > MaxMachines) throw std::out_of_range("machine number");
  return rows_[static_cast<std::size_t>(number)];
}

void MachineTable::SetMachineCount(int count) {
  machineCount_ = std::clamp(count, 0, MaxMachines);
}

void MachineTable::ClearRows() {
  // Row 0 is emptied too; the machine count and the current machine stay as they were.
  rows_.fill(MachineRecord{});
}

}  // namespace quorva
