#include <gtest/gtest.h>

#include "shell/ToolbarRules.h"

namespace quorva {
namespace {

TEST(ToolbarRulesTest, WhichCommandsRunInWhichState) {
  using C = ToolbarCommand;
  // The states: nothing selected; a machine whose port failed to open; a machine ready; and
  // that machine in the middle of a transfer.
  const ToolbarState none{false, false, false};
  const ToolbarState badPort{false, true, false};
  const ToolbarState ready{false, true, true};
  const ToolbarState sending{true, true, true};
  const struct {
    const char* name;
    C command;
    bool none, badPort, ready, sending;
  } cases[] = {
      {"Exit", C::Exit, true, true, true, false},
      {"Editor", C::Editor, true, true, true, false},
      {"Clear", C::Clear, true, true, true, false},
      {"Setup", C::Setup, false, true, true, false},
      {"Menu", C::Menu, false, true, true, false},
      {"Receive", C::Receive, false, false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToolbarCommandAllowed(c.command, none), c.none) << c.name << ", no machine";
    EXPECT_EQ(ToolbarCommandAllowed(c.command, badPort), c.badPort) << c.name << ", port failed";
    EXPECT_EQ(ToolbarCommandAllowed(c.command, ready), c.ready) << c.name << ", ready";
    EXPECT_EQ(ToolbarCommandAllowed(c.command, sending), c.sending) << c.name << ", transfer";
  }
}

}  // namespace
}  // namespace quorva
