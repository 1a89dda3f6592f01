#pragma once

namespace quorva {

enum class ToolbarCommand { Exit, Editor, Clear, Setup, Menu, Receive };

// What the toolbar's commands depend on at the moment one is clicked.
struct ToolbarState {
  bool transferRunning = false;
  bool machineSelected = false;
};

// Whether a toolbar command may run. Every command is refused while a transfer runs; those that
// act on a machine need one selected. A refused command does nothing and shows nothing. (Receive
// looks at the machine's port itself, and says why when it cannot be used.)
bool ToolbarCommandAllowed(ToolbarCommand command, const ToolbarState& state);

}  // namespace quorva
