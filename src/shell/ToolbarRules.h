#pragma once

namespace quorva {

enum class ToolbarCommand { Exit, Editor, Clear, Setup, Menu, Receive };

// What the toolbar's commands depend on at the moment one is clicked.
struct ToolbarState {
  bool transferRunning = false;
  bool machineSelected = false;
  bool portOpen = false;
};

// Whether a toolbar command may run. Every command is refused while a transfer runs; those that
// act on a machine need one selected, and Receive needs its port open. A refused command does
// nothing and shows nothing.
bool ToolbarCommandAllowed(ToolbarCommand command, const ToolbarState& state);

}  // namespace quorva
