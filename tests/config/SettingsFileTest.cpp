#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <limits>

#include "config/SettingsFile.h"

namespace quorva {
namespace {

// The main window as the settings writer sees it.
struct FakeWindow : LayoutHost {
  double height = 6800;
  double screen = 16200;
  int fontApplied = -1;
  double WindowHeight() const override { return height; }
  double ScreenHeight() const override { return screen; }
  void SetWindowHeight(double h) override { height = h; }
  void ApplyFontSize(int points) override { fontApplied = points; }
};

class SettingsFileTest : public testing::Test {
 protected:
  QTemporaryDir dir;
  SettingsFile settings{dir.path()};
  FakeWindow window;

  void WriteIni(const QByteArray& text) const {
    QFile file(settings.FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  QByteArray ReadFile(const char* name) const {
    QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  static QByteArray Section(int n, const QByteArray& name) {
    return "[MC" + QByteArray::number(n) + "]\r\nMCNAME=" + name +
           "\r\nMCPORT=1\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\nMCFOLDER=Unused\r\nMCFLOW=1\r\n"
           "MCCRLF=ON\r\nMCBLKTIC=5\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\nMCEXTENS=\r\nMCDRATE=1200\r\n"
           "MCDBITS=7\r\nMCPARITY=Even\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n\r\n";
  }
  MachineTable Load() const {
    MachineTable table;
    settings.LoadMachines(table);
    return table;
  }
};

TEST_F(SettingsFileTest, FirstAddMachineWritesTheTwentyThreeLineFile) {
  MachineTable table;
  table.SetMachineCount(1);
  table.Machine(1) = MachineRecord::NewMachine();
  table.SetDragBarYPos(2000);
  table.SetFontSize(10);

  const SaveResult result = settings.SaveMachines(table, 0, window);

  ASSERT_TRUE(result.ok) << result.message.toStdString();
  const QByteArray expected =
      "[MC1]\r\nMCNAME=NEW\r\nMCPORT=1\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\n"
      "MCFOLDER=Unused\r\nMCFLOW=1\r\nMCCRLF=ON\r\nMCBLKTIC=5\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\n"
      "MCEXTENS=\r\nMCDRATE=1200\r\nMCDBITS=7\r\nMCPARITY=Even\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n"
      "\r\n[SCREEN]\r\nPAGEHEIGHT=6800\r\nDRAGBARYPOS=2000\r\nFONTSIZE=10\r\n\r\n";
  EXPECT_EQ(ReadFile("Quorva.ini"), expected);
  EXPECT_EQ(ReadFile("X_Quorva.ini"), expected) << "the temporary twin stays";
  EXPECT_EQ(window.fontApplied, 10);
}

TEST_F(SettingsFileTest, ReadSettingSentinelsAndMatching) {
  WriteIni(
      "junk\r\n[MC1]\r\nMCPORTX=9\r\nMCNAME X\r\nMCFOLDER=C:\\a=b\r\nMCMODE\r\nmcport=3\r\n"
      "[MC2]\r\nMCPORT=2\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"[MC1]", "MCNAME", "X"},          // whatever stands after the key is skipped
      {"[MC1]", "MCFOLDER", "C:\\a=b"},  // a value containing "=" is taken whole
      {"[MC1]", "MCMODE", ""},           // a line holding only the key
      {"[MC1]", "MCPORT", "=9"},         // a prefix match; one character skipped
      {"[MC1]", "MCEOB", "NOINIVAL"},    // the next section ends the search
      {"[MC2]", "MCPORT", "2"},         {"[MC2]", "MCEOB", "NOINIVAL"},  // end of file
      {"[mc1]", "MCNAME", "NO_MC"},  // headers are case-sensitive
      {"[MC1] ", "MCNAME", "NO_MC"},    {"[MC3]", "MCNAME", "NO_MC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings.ReadSetting("Quorva.ini", c.section, c.key), QString::fromLatin1(c.expected))
        << c.section << " " << c.key;
  }
  EXPECT_EQ(settings.ReadSetting("Other.ini", "[MC1]", "MCNAME"), "NOINIFILE");
}

TEST_F(SettingsFileTest, LoadRules) {
  const struct {
    const char* name;
    QByteArray file;
    int count;
  } cases[] = {
      {"no file", QByteArray(), 0},
      {"two sections", Section(1, "A") + Section(2, "B"), 2},
      {"a gap ends the list", Section(1, "A") + Section(3, "C"), 1},
      {"empty name ends the list",
       Section(1, "A") + Section(2, "B") + Section(3, "") + Section(4, "D"), 2},
      {"header in lower case", "[mc1]\r\nMCNAME=A\r\n", 0},
      {"header with a trailing space", "[MC1] \r\nMCNAME=A\r\n", 0},
      {"key in lower case", "[MC1]\r\nmcname=A\r\n", 0},
      {"sections out of order", Section(2, "B") + Section(1, "A"), 2},
  };
  for (const auto& c : cases) {
    if (c.file.isNull()) {
      QFile::remove(settings.FilePath());
    } else {
      WriteIni(c.file);
    }
    EXPECT_EQ(Load().MachineCount(), c.count) << c.name;
  }
}

TEST_F(SettingsFileTest, MissingKeysLoadAsTheSentinelAndAreWrittenBack) {
  WriteIni("[MC1]\r\nMCNAME=LATHE1\r\nMCPORT=2\r\n");
  MachineTable table = Load();
  ASSERT_EQ(table.MachineCount(), 1);
  EXPECT_EQ(table.Machine(1)[Field::MCPORT], "2");
  EXPECT_EQ(table.Machine(1)[Field::MCEOB], "NOINIVAL");
  ASSERT_TRUE(settings.SaveMachines(table, 0, window).ok);
  EXPECT_TRUE(ReadFile("Quorva.ini").contains("MCEOB=NOINIVAL\r\n"));
}

TEST_F(SettingsFileTest, FifteenSectionsLoadFourteenAndDropTheRestOnSave) {
  QByteArray file;
  for (int n = 1; n <= 15; ++n) file += Section(n, "M" + QByteArray::number(n));
  WriteIni(file);
  MachineTable table = Load();
  EXPECT_EQ(table.MachineCount(), 14);
  EXPECT_EQ(table.Machine(14)[Field::MCNAME], "M14");
  ASSERT_TRUE(settings.SaveMachines(table, 0, window).ok);
  EXPECT_FALSE(ReadFile("Quorva.ini").contains("[MC15]"));
  EXPECT_TRUE(ReadFile("Quorva.ini").contains("[MC14]"));
}

TEST_F(SettingsFileTest, ScreenValues) {
  const struct {
    const char* text;
    int pageHeight;
    int dragBar;
    int font;
  } cases[] = {
      {"PAGEHEIGHT=8000\r\nDRAGBARYPOS=3000\r\nFONTSIZE=12\r\n", 8000, 3000, 12},
      {"FONTSIZE=7\r\n", 0, 0, 10},
      {"FONTSIZE=20\r\n", 0, 0, 20},
      {"FONTSIZE=12.6\r\n", 0, 0, 13},
      {"FONTSIZE=abc\r\n", 0, 0, 10},
      {"FONTSIZE=300\r\n", 0, 0, 10},
      {"PAGEHEIGHT=7000.5\r\nDRAGBARYPOS=2500.5\r\n", 7000, 2500, 10},
      {"PAGEHEIGHT=x\r\n", 0, 0, 10},
      // Numbers beyond any range, as a hand edit may leave them.
      {"FONTSIZE=6666666666666666666666666666666666=7\r\n", 0, 0, 10},
      {"PAGEHEIGHT=1e300\r\nDRAGBARYPOS=-1e19\r\n", std::numeric_limits<int>::max(),
       std::numeric_limits<int>::min(), 10},
  };
  for (const auto& c : cases) {
    WriteIni(QByteArray("[SCREEN]\r\n") + c.text);
    const MachineTable table = Load();
    EXPECT_EQ(table.PageHeight(), c.pageHeight) << c.text;
    EXPECT_EQ(table.DragBarYPos(), c.dragBar) << c.text;
    EXPECT_EQ(table.FontSize(), c.font == 0 ? 10 : c.font) << c.text;
  }
}

TEST_F(SettingsFileTest, DeletingRenumbersTheMachinesAfterIt) {
  WriteIni(Section(1, "A") + Section(2, "B") + Section(3, "C") + Section(4, "D"));
  MachineTable table = Load();

  ASSERT_TRUE(settings.SaveMachines(table, 2, window).ok);
  MachineTable after = Load();
  ASSERT_EQ(after.MachineCount(), 3);
  EXPECT_EQ(after.Machine(1)[Field::MCNAME], "A");
  EXPECT_EQ(after.Machine(2)[Field::MCNAME], "C");
  EXPECT_EQ(after.Machine(3)[Field::MCNAME], "D");

  ASSERT_TRUE(settings.SaveMachines(after, 3, window).ok);
  EXPECT_EQ(Load().MachineCount(), 2);
  EXPECT_FALSE(ReadFile("Quorva.ini").contains("[MC3]"));
}

TEST_F(SettingsFileTest, WindowHeightIsLimitedBeforeItIsWritten) {
  MachineTable table;
  const struct {
    double height;
    const char* written;
  } cases[] = {{16201, "PAGEHEIGHT=6800"},
               {5000, "PAGEHEIGHT=6800"},
               {9000, "PAGEHEIGHT=9000"},
               {9000.5, "PAGEHEIGHT=9000.5"}};
  for (const auto& c : cases) {
    window.height = c.height;
    ASSERT_TRUE(settings.SaveMachines(table, 0, window).ok);
    EXPECT_TRUE(ReadFile("Quorva.ini").contains(c.written)) << c.height;
  }
  EXPECT_EQ(window.height, 9000.5);
}

TEST_F(SettingsFileTest, ATemporaryFileThatCannotBeWrittenIsReportedAndKeepsTheOldFile) {
  WriteIni(Section(1, "OLD"));
  // Something that is not a file stands where the temporary file goes (root can't write it either).
  ASSERT_TRUE(QDir(dir.path()).mkdir("X_Quorva.ini"));
  MachineTable table;
  table.SetMachineCount(1);
  table.Machine(1) = MachineRecord::NewMachine();

  const SaveResult result = settings.SaveMachines(table, 0, window);

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains("X_Quorva.ini")) << result.message.toStdString();
  EXPECT_EQ(Load().Machine(1)[Field::MCNAME], "OLD");
}

TEST_F(SettingsFileTest, ASettingsFileThatCannotBeReplacedIsReportedByName) {
  // A folder where the settings file should be makes it impossible to replace, even for root.
  ASSERT_TRUE(QDir(dir.path()).mkdir("Quorva.ini"));
  MachineTable table;

  const SaveResult result = settings.SaveMachines(table, 0, window);

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains("Quorva.ini")) << result.message.toStdString();
  EXPECT_EQ(window.fontApplied, -1);
}

}  // namespace
}  // namespace quorva
