#pragma once

namespace quorva {

// Opens the setup dialog: for the current machine, modal until the operator closes it; or, when
// adding, unseen, saving the new machine's defaults at once.
class SetupLauncher {
 public:
  virtual ~SetupLauncher() = default;
  virtual void RunSetup(bool adding, int machine) = 0;
};

}  // namespace quorva
