/*
 * Checks the description text built from a machine record and the slot arithmetic for icons and
 * labels, calling the panel's static functions directly with no window.
 */
#include <gtest/gtest.h>

#include "panel/MachinePanel.h"

namespace quorva {
namespace {

TEST(MachineDescriptionTest, FiveLinesWithTheFlowName) {
  MachineRecord m = MachineRecord::NewMachine();
  m[Field::MCMODE] = QStringLiteral("FANUC");
  m[Field::MCPORT] = QStringLiteral("2");
  m[Field::MCDRATE] = QStringLiteral("9600");
  EXPECT_EQ(MachinePanel::Description(m),
            "Mode: FANUC\r\n\r\nPort: Com2\r\n9600 E 7 1\r\nXon/Xoff");

  const struct {
    const char* flow;
    const char* name;
  } flows[] = {{"0", "No Flow Control"},
               {"1", "Xon/Xoff"},
               {"2", "RTS/CTS"},
               {"3", "Xon/Xoff (Wait-Xon)"},
               {"4", "Xon/Xoff (Wait-Any)"},
               {"NOINIVAL", "No Flow Control"}};
  for (const auto& f : flows) {
    m[Field::MCFLOW] = QString::fromLatin1(f.flow);
    EXPECT_TRUE(MachinePanel::Description(m).endsWith(QStringLiteral("\r\n") + f.name)) << f.flow;
  }
  // An empty parity adds no letter but both separators stay, so two spaces stand between the rate
  // and the data bits.
  m[Field::MCPARITY] = QString();
  EXPECT_TRUE(MachinePanel::Description(m).contains(QStringLiteral("\r\n9600  7 1\r\n")));
}

// Five slots make a row, 1320 units apart, and rows are 1200 apart. Slot 14 is row 2, column 4:
// 240 + 4 * 1320 = 5520 and 360 + 2 * 1200 = 2760. Its label is 120 further left and 720 lower.
TEST(MachineDescriptionTest, IconGrid) {
  EXPECT_EQ(MachinePanel::IconPosition(0), QPoint(240, 360)) << "Add Machine's slot";
  EXPECT_EQ(MachinePanel::IconPosition(1), QPoint(1560, 360));
  EXPECT_EQ(MachinePanel::IconPosition(4), QPoint(5520, 360));
  EXPECT_EQ(MachinePanel::IconPosition(5), QPoint(240, 1560));
  EXPECT_EQ(MachinePanel::IconPosition(14), QPoint(5520, 2760));
  EXPECT_EQ(MachinePanel::LabelPosition(14), QPoint(5400, 3480));
}

}  // namespace
}  // namespace quorva
