/*
 * Checks the running transfer before looking at the command, so the switch decides between
 * commands on the selected machine alone, with an unknown value refused.
 */
#include "shell/ToolbarRules.h"

namespace quorva {

bool ToolbarCommandAllowed(ToolbarCommand command, const ToolbarState& state) {
  if (state.transferRunning) return false;
  switch (command) {
    case ToolbarCommand::Exit:
    case ToolbarCommand::Editor:
    case ToolbarCommand::Clear:
      return true;
    case ToolbarCommand::Setup:
    case ToolbarCommand::Menu:
    case ToolbarCommand::Receive:
      return state.machineSelected;
  }
  return false;
}

}  // namespace quorva
