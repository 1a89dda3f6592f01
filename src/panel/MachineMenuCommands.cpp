/*
 * Table-driven dispatch from a menu caption to a callback. Run walks kItems for the caption,
 * consults the port check for entries flagged as needing it, then calls the member of Commands
 * that the entry points to.
 */
#include "panel/MachineMenuCommands.h"

#include <array>

namespace quorva {

namespace {

struct Item {
  const QString& caption;
  std::function<void()> MachineMenuCommands::Commands::*command;
  bool needsOpenPort;
};

using C = MachineMenuCommands;

const std::array<Item, 7> kItems = {{
    {C::kOpen, &C::Commands::openProgram, true},
    // The receive looks at the port itself, and says why when it cannot be used.
    {C::kReceive, &C::Commands::startReceive, false},
    {C::kClear, &C::Commands::clearTransmit, false},
    {C::kRename, &C::Commands::startRename, false},
    {C::kDelete, &C::Commands::deleteMachine, false},
    {C::kProperties, &C::Commands::editMachine, false},
    {C::kPortScan, &C::Commands::startPortScan, false},
}};

}  // namespace

MachineMenuCommands::MachineMenuCommands(std::function<bool()> portOpen, Commands commands)
    : portOpen_(std::move(portOpen)), commands_(std::move(commands)) {}

// Captions must match exactly, case included; one that is not in the table runs nothing. With the
// port unusable, Open returns before its command is looked up.
void MachineMenuCommands::Run(const QString& caption) const {
  for (const Item& item : kItems) {
    if (item.caption != caption) continue;
    if (item.needsOpenPort && !portOpen_()) return;
    const std::function<void()>& command = commands_.*item.command;
    if (command) command();
    return;
  }
}

}  // namespace quorva
