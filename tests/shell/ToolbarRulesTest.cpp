#include <gtest/gtest.h>

#include "shell/ToolbarRules.h"

namespace quorva {
namespace {

TEST(ToolbarRulesTest, WhichCommandsRunInWhichState) {
  using C = ToolbarCommand;
  // The states: nothing selected; a machine selected (its port open or not: Receive looks at the
  // port itself and says why it cannot receive); and that machine in the middle of a transfer.
  const ToolbarState none{false, false};
  const ToolbarState selected{false, true};
  const ToolbarState sending{true, true};
  const struct {
    const char* name;
    C command;
    bool none, selected, sending;
  } cases[] = {
      {"Exit", C::Exit, true, true, false},
      {"Editor", C::Editor, true, true, false},
      {"Clear", C::Clear, true, true, false},
      {"Setup", C::Setup, false, true, false},
      {"Menu", C::Menu, false, true, false},
      {"Receive", C::Receive, false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolbarCommandAllowed(c.command, none), c.none) << c.name << ", no machine";
    EXPECT_EQ(ToolbarCommandAllowed(c.command, selected), c.selected) << c.name << ", selected";
    EXPECT_EQ(ToolbarCommandAllowed(c.command, sending), c.sending) << c.name << ", transfer";
  }
}

}  // namespace
}  // namespace quorva
