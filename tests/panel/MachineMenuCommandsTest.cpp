#include <gtest/gtest.h>

#include <QStringList>

#include "panel/MachineMenuCommands.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// Each item's command, recorded by name when it runs.
class MachineMenuCommandsTest : public testing::Test {
 protected:
  bool portOpen = true;
  QStringList ran;
  std::function<void()> Record(const char* name) {
    return [this, name] { ran << QString::fromLatin1(name); };
  }
  MachineMenuCommands commands{
      [this] { return portOpen; },
      {Record("OpenProgram"), Record("StartReceive"), Record("ClearTransmit"),
       Record("StartRename"), Record("DeleteMachine"), Record("EditMachine"),
       Record("StartPortScan")}};
};

// Receive runs either way: it looks at the port itself and tells the operator why it cannot
// receive.
TEST_F(MachineMenuCommandsTest, EachCaptionRunsItsCommandOpenOnlyWithAUsablePort) {
  const struct {
    const char* caption;
    const char* command;
    bool needsPort;
  } cases[] = {
      {"Open", "OpenProgram", true},         {"Receive", "StartReceive", false},
      {"Clear", "ClearTransmit", false},     {"Rename", "StartRename", false},
      {"Delete", "DeleteMachine", false},    {"Properties", "EditMachine", false},
      {"Port Scan", "StartPortScan", false},
  };
  for (const auto& c : cases) {
    for (const bool open : {true, false}) {
      portOpen = open;
      ran.clear();
      commands.Run(QString::fromLatin1(c.caption));
      const QStringList expected = open || !c.needsPort ? QStringList(c.command) : QStringList();
      EXPECT_EQ(ran, expected) << c.caption << (open ? " port open" : " port closed");
    }
  }
}

TEST_F(MachineMenuCommandsTest, CaptionsAreComparedExactlyAndACommandNotYetThereDoesNothing) {
  for (const char* caption : {"open", "Port scan", "Setup", ""}) commands.Run(caption);
  EXPECT_TRUE(ran.isEmpty()) << ran.join(", ").toStdString();

  // Until the port scan exists its item has no command: choosing it must not throw.
  MachineMenuCommands withoutScan{[] { return false; }, {}};
  EXPECT_NO_THROW(withoutScan.Run(MachineMenuCommands::kPortScan));
}

}  // namespace
}  // namespace quorva
