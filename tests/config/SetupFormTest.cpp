/*
 * Checks the logic behind the setup dialog without opening a window. FillFrom turns a stored
 * machine record into Choices, mostly indexes into fixed lists of entries, and falls back to a
 * usable entry where the stored value does not fit. A SetupForm built on a MachineTable holds such
 * Choices for one machine; a test changes them through Values() and calls Store(), which writes
 * them to the table or returns the reason for refusing and leaves the table alone.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "config/SetupForm.h"

namespace quorva {
namespace {

// The folder expected where a record names none. It is only compared as text, and no test creates
// it.
const QString kProgramFolder = QStringLiteral("/opt/quorva");

// Each row: one stored value and what the dialog shows for it; every other field is a valid
// default, so a fallback that spilled into another control would show too.
TEST(SetupFormTest, FillsFromTheRecordWithFallbacks) {
  // What an untouched new machine shows, used as the expected value for the controls a row does
  // not concern.
  const SetupForm::Choices defaults =
      SetupForm::FillFrom(MachineRecord::NewMachine(), 10, kProgramFolder);
  // The port is stored one higher than its index, the flow as the index itself: flow 2.4 rounds to
  // 2, RTS/CTS. Rates compare as numbers, so 09600 finds 9600, while modes compare by exact case,
  // so fanuc falls back to STANDARD. The 1e300 rows are far outside the range of an int and must
  // end in the fallback too.
  const struct {
    Field field;
    const char* stored;
    // A pointer to a member, naming the index in Choices that the stored value should affect.
    int SetupForm::Choices::*list;
    const char* shown;
  } cases[] = {
      {Field::MCPORT, "3", &SetupForm::Choices::port, "COM3"},
      {Field::MCPORT, "2.6", &SetupForm::Choices::port, "COM3"},  // 1.6 rounds to entry 2
      {Field::MCPORT, "3.5", &SetupForm::Choices::port, "COM3"},  // 2.5 rounds to the even 2
      {Field::MCPORT, "4.5", &SetupForm::Choices::port, "COM5"},  // 3.5 rounds to the even 4
      {Field::MCPORT, "7", &SetupForm::Choices::port, "COM1"},
      {Field::MCPORT, "0", &SetupForm::Choices::port, "COM1"},
      {Field::MCPORT, "COM3", &SetupForm::Choices::port, "COM1"},
      {Field::MCPORT, "1e300", &SetupForm::Choices::port, "COM1"},
      {Field::MCPORT, "-1e300", &SetupForm::Choices::port, "COM1"},
      {Field::MCMODE, "OKUMA", &SetupForm::Choices::mode, "OKUMA"},
      {Field::MCMODE, "fanuc", &SetupForm::Choices::mode, "STANDARD"},
      {Field::MCDRATE, "09600", &SetupForm::Choices::rate, "9600"},
      {Field::MCDRATE, "115200", &SetupForm::Choices::rate, "115200"},
      {Field::MCDRATE, "NOINIVAL", &SetupForm::Choices::rate, "150"},
      {Field::MCDRATE, "9601", &SetupForm::Choices::rate, "150"},
      {Field::MCPARITY, "Odd", &SetupForm::Choices::parity, "Odd"},
      {Field::MCPARITY, "even", &SetupForm::Choices::parity, "Even"},  // keeps its default
      {Field::MCPARITY, "Mark", &SetupForm::Choices::parity, "Even"},
      {Field::MCDBITS, "8", &SetupForm::Choices::dataBits, "8"},
      {Field::MCDBITS, "9", &SetupForm::Choices::dataBits, "7"},
      {Field::MCSBITS, "2", &SetupForm::Choices::stopBits, "2"},
      {Field::MCSBITS, "1.5", &SetupForm::Choices::stopBits, "1"},
      {Field::MCFLOW, "4", &SetupForm::Choices::flow, "Xon/Xoff - (Wait Any)"},
      {Field::MCFLOW, "2.4", &SetupForm::Choices::flow, "RTS/CTS"},
      {Field::MCFLOW, "5", &SetupForm::Choices::flow, "None"},
      {Field::MCFLOW, "x", &SetupForm::Choices::flow, "None"},
      {Field::MCFLOW, "1e300", &SetupForm::Choices::flow, "None"},
      {Field::MCFLOW, "-1e300", &SetupForm::Choices::flow, "None"},
      {Field::MCBLKTIC, "Fast", &SetupForm::Choices::blockDelay, "Fast"},
      {Field::MCBLKTIC, "9", &SetupForm::Choices::blockDelay, "9"},
      {Field::MCBLKTIC, "10", &SetupForm::Choices::blockDelay, "Fast"},
      {Field::MCEOB, "CRLFLF", &SetupForm::Choices::blockEnd, "CRLFLF"},
      {Field::MCEOB, "crlf", &SetupForm::Choices::blockEnd, "CRLF"},
  };
  // Pairs each index in Choices with the list it points into, so that the loop below can check all
  // nine controls for every row.
  const std::pair<int SetupForm::Choices::*, const QStringList*> lists[] = {
      {&SetupForm::Choices::port, &SetupForm::kPorts},
      {&SetupForm::Choices::mode, &SetupForm::kModes},
      {&SetupForm::Choices::rate, &SetupForm::kRates},
      {&SetupForm::Choices::parity, &SetupForm::kParities},
      {&SetupForm::Choices::dataBits, &SetupForm::kDataBits},
      {&SetupForm::Choices::stopBits, &SetupForm::kStopBits},
      {&SetupForm::Choices::flow, &SetupForm::kFlows},
      {&SetupForm::Choices::blockDelay, &SetupForm::kBlockDelays},
      {&SetupForm::Choices::blockEnd, &SetupForm::kBlockEnds},
  };
  for (const auto& c : cases) {
    // A fresh record for each row keeps one row's value out of the next.
    MachineRecord record = MachineRecord::NewMachine();
    record[c.field] = QString::fromLatin1(c.stored);
    const SetupForm::Choices filled = SetupForm::FillFrom(record, 10, kProgramFolder);
    for (const auto& [member, entries] : lists) {
      const QString want =
          member == c.list ? QString::fromLatin1(c.shown) : entries->value(defaults.*member);
      // Entries are compared rather than indexes, so a failure prints readable text. value() gives
      // an empty string for an index outside the list, which fails the comparison instead of
      // crashing.
      EXPECT_EQ(entries->value(filled.*member), want)
          << kFieldKeys[static_cast<std::size_t>(c.field)] << "=" << c.stored;
    }
  }
}

TEST(SetupFormTest, FillsChecksBoxesFolderAndFontSize) {
  QTemporaryDir folder;
  MachineRecord record = MachineRecord::NewMachine();
  record[Field::MCCRLF] = QStringLiteral("on");
  record[Field::MCBLKNUL] = QStringLiteral("ON");
  record[Field::MCPREFIX] = QStringLiteral("  %  ");
  record[Field::MCEXTENS] = QStringLiteral(" NC");
  record[Field::MCFOLDER] = folder.path();

  // Blanks around the prefix and the extension are dropped on filling: two blanks, a percent sign
  // and two blanks show as the sign alone.
  SetupForm::Choices c = SetupForm::FillFrom(record, 12, kProgramFolder);
  EXPECT_FALSE(c.forceCrLf) << "only ON checks the box";
  EXPECT_TRUE(c.blockSpace);
  EXPECT_EQ(c.prefix, "%");
  EXPECT_EQ(c.extension, "NC");
  EXPECT_EQ(c.folder, folder.path());
  EXPECT_EQ(c.fontSize, 12);

  // The word Unused stands for no folder, so the program folder is shown.
  record[Field::MCFOLDER] = QStringLiteral("Unused");
  c = SetupForm::FillFrom(record, 9, kProgramFolder);
  EXPECT_EQ(c.folder, kProgramFolder);
  // No size means that no menu entry is checked; Store() then leaves the table's font size as it
  // is.
  EXPECT_EQ(c.fontSize, std::nullopt) << "9 is not on the font menu";
}

// Machine 2 is the current one and differs from a new machine in name, folder and MCCOMPAR, while
// machine 1 holds plain defaults. Storing to the wrong machine, or losing the folder, therefore
// shows.
class SetupFormStoreTest : public testing::Test {
 protected:
  MachineTable machines;

  SetupFormStoreTest() {
    machines.SetMachineCount(2);
    machines.Machine(1) = MachineRecord::NewMachine();
    machines.Machine(2) = MachineRecord::NewMachine();
    machines.Machine(2)[Field::MCNAME] = QStringLiteral("LATHE1");
    machines.Machine(2)[Field::MCFOLDER] = QStringLiteral("/home/cnc/lathe");
    machines.Machine(2)[Field::MCCOMPAR] = QStringLiteral("X");
    machines.SetCurrentMachine(2);
    machines.SetFontSize(12);
  }
};

TEST_F(SetupFormStoreTest, AddingStoresTheNewMachineDefaults) {
  // Asking for a new machine enlarges the table at once, before Store(): with two machines
  // present, the form edits number 3.
  SetupForm form(machines, true, 0, kProgramFolder);
  EXPECT_EQ(form.EditedMachine(), 3);
  EXPECT_EQ(machines.MachineCount(), 3);
  // An empty result means the values were stored; otherwise it holds the message for the operator.
  EXPECT_FALSE(form.Store().has_value());
  EXPECT_EQ(machines.Machine(3), MachineRecord::NewMachine());
  EXPECT_EQ(machines.FontSize(), 12);
}

TEST_F(SetupFormStoreTest, EditingStoresTheChoicesAndKeepsTheFolder) {
  SetupForm form(machines, false, machines.CurrentMachine(), kProgramFolder);
  ASSERT_EQ(form.EditedMachine(), 2);
  // Has to be a reference: changes to a copy would never reach the form that Store() reads.
  SetupForm::Choices& c = form.Values();
  c.name = QStringLiteral(" MILL");
  // Index 5 is the sixth port and is stored as 6, while flow index 4 below is stored as 4. For the
  // other lists the entry's text is stored, such as FANUC for mode 1 and CR for block end 3.
  c.port = 5;
  c.mode = 1;
  c.rate = 6;
  c.flow = 4;
  c.dataBits = 1;
  c.stopBits = 1;
  c.parity = 0;
  c.blockEnd = 3;
  c.blockDelay = 0;
  c.blockSpace = true;
  c.forceCrLf = false;
  c.prefix = QStringLiteral(" % ");
  c.extension = QStringLiteral("NC ");
  c.fontSize = 16;
  EXPECT_FALSE(form.Store().has_value());

  const MachineRecord& r = machines.Machine(2);
  const QStringList stored = {
      r[Field::MCNAME],   r[Field::MCPORT],   r[Field::MCMODE],   r[Field::MCCOMPAR],
      r[Field::MCFOLDER], r[Field::MCFLOW],   r[Field::MCCRLF],   r[Field::MCBLKTIC],
      r[Field::MCBLKNUL], r[Field::MCPREFIX], r[Field::MCEXTENS], r[Field::MCDRATE],
      r[Field::MCDBITS],  r[Field::MCPARITY], r[Field::MCSBITS],  r[Field::MCEOB]};
  // The name keeps its leading blank, but the prefix and the extension lose theirs. MCCOMPAR goes
  // from X to Unused, while the folder stays as it was.
  EXPECT_EQ(stored, QStringList({" MILL", "6", "FANUC", "Unused", "/home/cnc/lathe", "4", "OFF",
                                 "Fast", "ON", "%", "NC", "9600", "8", "None", "2", "CR"}));
  EXPECT_EQ(machines.FontSize(), 16);
  EXPECT_EQ(machines.Machine(1), MachineRecord::NewMachine()) << "only the edited machine";
}

TEST_F(SetupFormStoreTest, AValueTheSettingsFileCannotKeepStoresNothing) {
  const MachineRecord before = machines.Machine(2);
  const struct {
    QString SetupForm::Choices::*box;
    QString text;
    const char* starts;
  } cases[] = {
      {&SetupForm::Choices::name, QStringLiteral("NO_MC"), "\"NO_MC\" cannot be the name"},
      {&SetupForm::Choices::name, QStringLiteral("A\nB"), "The machine name cannot hold"},
      {&SetupForm::Choices::prefix, QStringLiteral("\n"), "The prefix cannot hold"},
      {&SetupForm::Choices::extension, QString(QChar(0xD800)), "The file name extension holds"},
  };
  for (const auto& c : cases) {
    // A new form for each row, filled from a table that the refusals before it must have left
    // unchanged.
    SetupForm form(machines, false, machines.CurrentMachine(), kProgramFolder);
    form.Values().*c.box = c.text;
    // Valid changes next to the bad one: Store() has to check everything before it writes
    // anything, or the new port or font size would appear in the table.
    form.Values().port = 5;
    form.Values().fontSize = 16;
    const std::optional<QString> refusal = form.Store();
    // Stops the test here if nothing was refused, since the next line reads the message.
    ASSERT_TRUE(refusal.has_value()) << c.starts;
    EXPECT_TRUE(refusal->startsWith(QString::fromLatin1(c.starts))) << refusal->toStdString();
    EXPECT_EQ(machines.Machine(2), before) << c.starts;
    EXPECT_EQ(machines.FontSize(), 12) << c.starts;
  }
}

TEST_F(SetupFormStoreTest, BlankNameBecomesNewAndNoFontEntryKeepsTheSize) {
  SetupForm form(machines, false, machines.CurrentMachine(), kProgramFolder);
  form.Values().name = QStringLiteral("   ");
  form.Values().fontSize.reset();
  EXPECT_FALSE(form.Store().has_value());
  EXPECT_EQ(machines.Machine(2)[Field::MCNAME], "NEW");
  // Store() also writes the replacement name back into the form's own values.
  EXPECT_EQ(form.Values().name, "NEW") << "the name box shows it too";
  EXPECT_EQ(machines.FontSize(), 12);
}

}  // namespace
}  // namespace quorva
