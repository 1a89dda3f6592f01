/*
 * Exercises the settings file from both ends: what a load makes of the bytes in Quorva.ini, and
 * what a save writes back. A test usually writes a file with WriteIni, loads it into a
 * MachineTable, and passes that table to SaveMachines together with the fake window, which
 * supplies the page height and receives the font size. A save writes the twin X_Quorva.ini before
 * it replaces the real file, and several tests rely on that order to show that a failed save
 * leaves the old machines in place. The last group covers files whose machines a load cannot all
 * read and the copies kept of them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <limits>

#include "config/SettingsFile.h"
#include "support/FileFaults.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The main window as the settings writer sees it.
struct FakeWindow : LayoutHost {
  // The same height as in Screen(), so a save with an untouched window reproduces that section
  // exactly.
  double height = 6800;
  double screen = 16200;
  // Stays -1 until a font size is applied, which lets a test prove that a failed save stopped
  // before that step.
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

  // Opened without text mode, so CR, LF and NUL bytes reach the disk exactly as given. The
  // assertion ends only this helper when the file cannot be opened, not the test that called it.
  void WriteIni(const QByteArray& text) const {
    QFile file(settings.FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // A missing file gives a marker of its own, so that it cannot be confused with an empty one.
  QByteArray ReadFile(const char* name) const {
    QFile file(QDir(dir.path()).filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // One machine in exactly the form a save writes: key order, CR LF line ends and the closing
  // blank line included. Tests compare saved files with it byte for byte, so a change to the
  // written form has to be made here too.
  static QByteArray Section(int n, const QByteArray& name, const QByteArray& folder = "Unused") {
    return "[MC" + QByteArray::number(n) + "]\r\nMCNAME=" + name +
           "\r\nMCPORT=1\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\nMCFOLDER=" + folder +
           "\r\nMCFLOW=1\r\nMCCRLF=ON\r\nMCBLKTIC=5\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\nMCEXTENS=\r\n"
           "MCDRATE=1200\r\nMCDBITS=7\r\nMCPARITY=Even\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n\r\n";
  }
  static QByteArray Screen() {
    return "[SCREEN]\r\nPAGEHEIGHT=6800\r\nDRAGBARYPOS=2000\r\nFONTSIZE=10\r\n\r\n";
  }
  MachineTable Load() const {
    MachineTable table;
    settings.LoadMachines(table);
    return table;
  }
};

// Twenty-three lines: a header, 16 keys and a blank line for the machine, then a header, 3 keys
// and a blank line for the screen.
TEST_F(SettingsFileTest, FirstAddMachineWritesTheTwentyThreeLineFile) {
  MachineTable table;
  table.SetMachineCount(1);
  table.Machine(1) = MachineRecord::NewMachine();
  table.SetDragBarYPos(2000);
  table.SetFontSize(10);

  // The second argument is the number of a machine to leave out, and 0 leaves out none. The page
  // height written comes from the window, not from the table, where this test sets none.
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

// A key matches any line that begins with it. MCPORT in [MC1] first meets "MCPORTX=9"; what
// follows the key is "X=9", one character is dropped, and "=9" is left. The lower-case "mcport=3"
// is no match.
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
  // Three markers tell the failures apart: NOINIFILE for no file, NO_MC for no such section,
  // NOINIVAL for a section without the key.
  EXPECT_EQ(settings.ReadSetting("Other.ini", "[MC1]", "MCNAME"), "NOINIFILE");
}

// Machines are looked up by number, starting at 1, and the first number without a section or with
// an empty name ends the list. The order of sections in the file does not matter: [MC2] before
// [MC1] still gives 2, while [MC1] and [MC3] give 1.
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
    // A null QByteArray stands for no file at all; an empty one is not null and would be written
    // as an empty file.
    if (c.file.isNull()) {
      QFile::remove(settings.FilePath());
    } else {
      WriteIni(c.file);
    }
    EXPECT_EQ(Load().MachineCount(), c.count) << c.name;
  }
}

// The marker for a missing key is stored like any other value, so the next save writes it into the
// file as text.
TEST_F(SettingsFileTest, MissingKeysLoadAsTheSentinelAndAreWrittenBack) {
  WriteIni("[MC1]\r\nMCNAME=LATHE1\r\nMCPORT=2\r\n");
  MachineTable table = Load();
  ASSERT_EQ(table.MachineCount(), 1);
  EXPECT_EQ(table.Machine(1)[Field::MCPORT], "2");
  EXPECT_EQ(table.Machine(1)[Field::MCEOB], "NOINIVAL");
  ASSERT_TRUE(settings.SaveMachines(table, 0, window).ok);
  EXPECT_TRUE(ReadFile("Quorva.ini").contains("MCEOB=NOINIVAL\r\n"));
}

// A table takes 14 machines. The fifteenth section is left behind at the load, and since a save
// writes the whole file anew from the table, it disappears from the file then.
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

// Values go through a number and are rounded, with halves to the even neighbour: 7000.5 becomes
// 7000, not 7001, and 2500.5 becomes 2500. Page height and drag bar fall back to 0 and are
// otherwise held to the range of an int, while a font size outside its limits becomes 10:
// 4294967306 is 2^32 + 10 and would look like a proper 10 only if it wrapped round, and 7 becomes
// 10 as well.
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
      // Far beyond any integer: the nearest limit, never an undefined conversion.
      {"PAGEHEIGHT=1e300\r\nDRAGBARYPOS=-1e300\r\nFONTSIZE=1e300\r\n",
       std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 10},
      {"PAGEHEIGHT=-1e300\r\nDRAGBARYPOS=1e300\r\nFONTSIZE=-1e300\r\n",
       std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 10},
      {"PAGEHEIGHT=4294973096\r\nFONTSIZE=4294967306\r\n", std::numeric_limits<int>::max(), 0,
       10},  // not 6800 and 10 by wrapping round
      {"FONTSIZE=6666666666666666666666666666666666=7\r\n", 0, 0, 10},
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

  // Leaving out machine 2 moves C from [MC3] to [MC2] and D from [MC4] to [MC3]; without the
  // renumbering the gap would end the list after A at the next load.
  ASSERT_TRUE(settings.SaveMachines(table, 2, window).ok);
  MachineTable after = Load();
  ASSERT_EQ(after.MachineCount(), 3);
  EXPECT_EQ(after.Machine(1)[Field::MCNAME], "A");
  EXPECT_EQ(after.Machine(2)[Field::MCNAME], "C");
  EXPECT_EQ(after.Machine(3)[Field::MCNAME], "D");

  // Now the last machine goes, so nothing has to move up and its section must simply be absent.
  ASSERT_TRUE(settings.SaveMachines(after, 3, window).ok);
  EXPECT_EQ(Load().MachineCount(), 2);
  EXPECT_FALSE(ReadFile("Quorva.ini").contains("[MC3]"));
}

// The screen is 16200 high, so 16201 is too tall and falls back to 6800 rather than to the
// screen's height; 5000 is too low and gives 6800 as well. A height between these limits is
// written as it is, fraction included.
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
  // The old machine is still there because the temporary file has to succeed before the settings
  // file is touched.
  EXPECT_EQ(Load().Machine(1)[Field::MCNAME], "OLD");
}

TEST_F(SettingsFileTest, ASettingsFileThatCannotBeReplacedIsReportedByName) {
  // A folder where the settings file should be makes it impossible to replace, even for root.
  ASSERT_TRUE(QDir(dir.path()).mkdir("Quorva.ini"));
  MachineTable table;

  const SaveResult result = settings.SaveMachines(table, 0, window);

  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.contains("Quorva.ini")) << result.message.toStdString();
  // The font size is applied only once the settings file has been replaced, so a failure at that
  // step leaves the window's font alone.
  EXPECT_EQ(window.fontApplied, -1);
}

// A value that would change other lines of the file, or come back as another text, is never
// written: the whole save is refused and said why, and the file stays as it was.
TEST_F(SettingsFileTest, AValueTheFileCannotHoldRefusesTheWholeSave) {
  const struct {
    const char* name;
    Field field;
    QString value;
    const char* message;
  } cases[] = {
      {"LF in a name", Field::MCNAME, QStringLiteral("MILL\nMCPORT=6"),
       "The settings were not saved: the machine name of machine 2 holds a line break."},
      {"CR in a folder", Field::MCFOLDER, QStringLiteral("/nc/a\rb"),
       "The settings were not saved: the default data folder of machine 2 holds a line break."},
      {"LF in the prefix", Field::MCPREFIX, QStringLiteral("\n"),
       "The settings were not saved: the prefix of machine 2 holds a line break."},
      {"lone surrogate in a name", Field::MCNAME, QStringLiteral("A") + QChar(0xD800),
       "The settings were not saved: the machine name of machine 2 holds a character that the "
       "file cannot carry."},
      {"line break in another key", Field::MCEOB, QStringLiteral("CR\nLF"),
       "The settings were not saved: the setting MCEOB of machine 2 holds a line break."},
  };
  const QByteArray before = Section(1, "A") + Section(2, "B") + Screen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(before);
    // The successful save at the end of the previous round leaves its twin behind, which would
    // defeat the check that a refused save wrote none.
    QFile::remove(QDir(dir.path()).filePath("X_Quorva.ini"));
    MachineTable table = Load();
    table.Machine(2)[c.field] = c.value;
    // A height of 5000 is one that a save would raise to 6800. Finding 5000 afterwards shows that
    // the refusal came before the window was adjusted.
    window.height = 5000;
    window.fontApplied = -1;

    const SaveResult result = settings.SaveMachines(table, 0, window);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, QString::fromLatin1(c.message));
    EXPECT_EQ(ReadFile("Quorva.ini"), before);
    EXPECT_EQ(ReadFile("X_Quorva.ini"), "<missing>");
    EXPECT_EQ(window.height, 5000) << "nothing changed, the window included";
    EXPECT_EQ(window.fontApplied, -1);
    // Compose itself signals the refusal by returning no content, so nothing is there to be
    // written to either file.
    EXPECT_EQ(SettingsFile::Compose(table, 0, 6800), std::nullopt);

    // Deleting the machine that holds it is a save without it.
    EXPECT_TRUE(settings.SaveMachines(table, 2, window).ok);
    // Screen() holds 6800 although the window was set to 5000, since this save went through and
    // raised the height.
    EXPECT_EQ(ReadFile("Quorva.ini"), Section(1, "A") + Screen());
  }
}

// Whatever a hand edit put into the file, a load and a save give it back: the lines the program
// writes byte for byte, and anything else at least the same way every time after the first.
TEST_F(SettingsFileTest, OddBytesComeBackByteForByte) {
  const struct {
    const char* name;
    QByteArray file;
    bool asWritten;  // the file is in the form the program writes
  } cases[] = {
      {"Latin-1 name on a UTF-8 system", Section(1, "DREH\xD6L") + Screen(), true},
      {"0xD6 in a folder path", Section(1, "A", "/home/nc/DREH\xD6L/teile") + Screen(), true},
      {"UTF-8 name and folder", Section(1, "DREH\xC3\x96L", "/nc/\xE2\x82\xAC") + Screen(), true},
      {"a real replacement character", Section(1, "\xEF\xBF\xBD") + Screen(), true},
      {"NUL bytes", Section(1, QByteArray("A\0B", 3), QByteArray("\0", 1)) + Screen(), true},
      {"overlong sequences", Section(1, "\xC0\xAF", "\xE0\x80\x80") + Screen(), true},
      {"encoded surrogate", Section(1, "\xED\xA0\x80") + Screen(), true},
      {"beyond U+10FFFF", Section(1, "\xF4\x90\x80\x80") + Screen(), true},
      {"truncated sequences", Section(1, "X\xE2\x82", "\xF0\x9F\x94") + Screen(), true},
      {"bytes never valid", Section(1, "\xFE\xFF\x80") + Screen(), true},
      {"invalid byte at the very end", Section(1, "A") + Screen() + "\xC3", false},
      {"a lone CR", Section(1, "A\rB") + Screen(), false},
      {"LF line ends", "[MC1]\nMCNAME=\xD6\nMCPORT=2\n[SCREEN]\nFONTSIZE=12\n", false},
      {"a four-byte character for the =", "[MC1]\r\nMCNAME\xF0\x9F\x94\xA7X\r\n", false},
      {"an invalid byte for the =", "[MC1]\r\nMCNAME\xD6X\r\n", false},
      {"a byte-order mark before the first section", "\xEF\xBB\xBF" + Section(1, "A"), false},
      {"garbage", QByteArray("\xFF\xFE[\0M\0\r\0\n\0\x80", 11), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Loads and composes in memory, without the disk or a window. A page height of 0 means the
    // file gave none, so 6800 is passed instead. A refusal becomes a visible text, which then
    // shows up in the comparisons instead of ending the test with an exception.
    const auto readWrite = [](const QByteArray& content) {
      MachineTable table;
      SettingsFile::LoadMachinesFrom(content, table);
      return SettingsFile::Compose(table, 0, table.PageHeight() == 0 ? 6800 : table.PageHeight())
          .value_or("<refused>");
    };
    const QByteArray first = readWrite(c.file);
    // The second pass must change nothing more: whatever the first one tidied up, its result has
    // to be stable, or a file would drift with each save.
    EXPECT_EQ(readWrite(first), first);
    // These three bytes are U+FFFD in UTF-8, the character a lossy decoder puts in place of bytes
    // it cannot read. Finding them in the output when the input had none would mean that the
    // original bytes were lost.
    EXPECT_EQ(first.contains("\xEF\xBF\xBD"), c.file.contains("\xEF\xBF\xBD"))
        << "no replacement character of the program's own";
    // The other rows may differ after the first pass, for instance by getting CR LF line ends and
    // the keys they lacked, so only their stability is checked.
    if (!c.asWritten) continue;
    EXPECT_EQ(first, c.file);

    // And so through the file on the disk.
    WriteIni(c.file);
    ASSERT_TRUE(settings.SaveMachines(Load(), 0, window).ok);
    EXPECT_EQ(ReadFile("Quorva.ini"), c.file);
  }
}

TEST_F(SettingsFileTest, AnInvalidByteIsKeptInTheValueAndLoadsAgainAsIs) {
  WriteIni(Section(1, "DREH\xD6L") + Section(2, "B"));
  const MachineTable table = Load();
  ASSERT_EQ(table.MachineCount(), 2);
  // The byte 0xD6 alone is not valid UTF-8 and is held as 0xDC00 + 0xD6 = U+DCD6, a lone low
  // surrogate. Valid UTF-8 never decodes to one, so a save can tell it from real text and write
  // the single byte back. A lone U+D800 stands for no byte, which is why such a name is refused.
  EXPECT_EQ(table.Machine(1)[Field::MCNAME], QStringLiteral("DREH") + QChar(0xDCD6) + u'L');
  EXPECT_EQ(table.Machine(2)[Field::MCNAME], "B");
}

// A file that holds machines the load cannot read is copied aside before a save drops them;
// every file the program writes, and one without machines, never is.
TEST_F(SettingsFileTest, AFileWithMachinesTheLoadCannotReadIsCopiedAside) {
  QByteArray fourteen;
  for (int n = 1; n <= 14; ++n) fourteen += Section(n, "M" + QByteArray::number(n));
  // Puts a zero byte after each character, which is little-endian UTF-16 for ASCII text. No header
  // is then found by the load, yet the machine still has to be counted as held.
  QByteArray utf16;
  for (const char c : QByteArray("[MC1]\r\nMCNAME=A\r\n")) utf16 += QByteArray(1, c) + '\0';
  const struct {
    const char* name;
    QByteArray file;
    // The machines found in the file by a more tolerant count than the load's, given only where it
    // exceeds the number read. A gap gives 2 held and 1 read. A machine named NO_MC looks to the
    // load like a missing section, so it ends the list at once: 2 held, 0 read.
    int held;  // 0: nothing to copy
    int read;
  } cases[] = {
      {"no file", QByteArray(), 0, 0},
      {"an empty file", "", 0, 0},
      {"only the layout", Screen(), 0, 0},
      {"one machine", Section(1, "A") + Screen(), 0, 1},
      {"fourteen machines", fourteen + Screen(), 0, 14},
      {"sections out of order", Section(2, "B") + Section(1, "A"), 0, 2},
      {"a header with a trailing space", "[MC1] \r\nMCNAME=A\r\n", 1, 0},
      {"a header in lower case", "[mc1]\r\nMCNAME=A\r\n", 1, 0},
      {"a leading zero", "[MC01]\r\nMCNAME=A\r\n", 1, 0},
      {"a key in lower case", "[MC1]\r\nmcname=A\r\n", 1, 0},
      {"a gap", Section(1, "A") + Section(3, "C") + Screen(), 2, 1},
      {"an empty name", Section(1, "A") + Section(2, "") + Section(3, "C"), 3, 1},
      {"a marker for a name", Section(1, "NO_MC") + Section(2, "B"), 2, 0},
      {"a byte-order mark", "\xEF\xBB\xBF" + Section(1, "A"), 1, 0},
      {"saved as UTF-16", "\xFF\xFE" + utf16, 1, 0},
      {"a fifteenth section", fourteen + Section(15, "M15"), 15, 14},
  };
  const QString copy = QDir(dir.path()).filePath("Quorva.ini.bad");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy left by an earlier row would differ from this row's file, and the new copy would then
    // get a numbered name instead of the one expected.
    QFile::remove(copy);
    if (c.file.isNull()) {
      QFile::remove(settings.FilePath());
    } else {
      WriteIni(c.file);
    }
    const MachineTable table = Load();
    EXPECT_EQ(table.MachineCount(), c.read) << "the load rules are as they were";

    // Needs the table just loaded from the same file, since the answer depends on how many
    // machines that load obtained.
    const auto unread = settings.KeepUnreadMachines(table);

    ASSERT_EQ(unread.has_value(), c.held > 0);
    if (!unread) {
      EXPECT_FALSE(QFile::exists(copy));
      continue;
    }
    EXPECT_EQ(unread->held, c.held);
    EXPECT_EQ(unread->read, c.read);
    EXPECT_EQ(unread->copy, copy);
    EXPECT_EQ(unread->failure, std::nullopt);
    // The copy is compared as raw bytes, so even the UTF-16 file and the byte-order mark must
    // survive unchanged.
    EXPECT_EQ(ReadFile("Quorva.ini.bad"), c.file);
  }
}

// Names are tried in order: ".bad", then ".bad.2", ".bad.3" and so on. A name whose content is
// already the same is used again, so repeated starts with one unreadable file do not pile up
// copies.
TEST_F(SettingsFileTest, AnEarlierDifferentCopyIsNeverOverwritten) {
  const QByteArray first = "[MC1] \r\nMCNAME=FIRST\r\n";
  const QByteArray second = "[MC1] \r\nMCNAME=SECOND\r\n";
  const auto keep = [&](const QByteArray& file) {
    WriteIni(file);
    // When nothing was kept, this yields the copy path of a default UnreadMachines, and the
    // comparison with the expected path fails instead of an exception being thrown.
    return settings.KeepUnreadMachines(Load()).value_or(UnreadMachines{}).copy;
  };
  const QDir folder(dir.path());
  EXPECT_EQ(keep(first), folder.filePath("Quorva.ini.bad"));
  EXPECT_EQ(keep(second), folder.filePath("Quorva.ini.bad.2"));
  EXPECT_EQ(keep(first), folder.filePath("Quorva.ini.bad")) << "the same file, the same copy";
  EXPECT_EQ(keep(second), folder.filePath("Quorva.ini.bad.2"));
  // A folder takes the third name. It can be neither compared nor written as a file, so the search
  // has to go on to ".bad.4".
  ASSERT_TRUE(folder.mkdir("Quorva.ini.bad.3"));
  EXPECT_EQ(keep("[mc1]\r\nMCNAME=THIRD\r\n"), folder.filePath("Quorva.ini.bad.4"));
  EXPECT_EQ(ReadFile("Quorva.ini.bad"), first);
  EXPECT_EQ(ReadFile("Quorva.ini.bad.2"), second);
  EXPECT_EQ(ReadFile("Quorva.ini.bad.4"), "[mc1]\r\nMCNAME=THIRD\r\n");
}

#ifndef Q_OS_WIN

// The disk fills up during a save: the failure is reported and the machines are all still there
// at the next start, byte for byte.
TEST_F(SettingsFileTest, ASaveOnAFullDiskIsReportedAndLeavesTheOldFileAsItWas) {
  MachineTable table;
  table.SetMachineCount(2);
  table.Machine(1) = MachineRecord::NewMachine();
  table.Machine(2) = MachineRecord::NewMachine();
  ASSERT_TRUE(settings.SaveMachines(table, 0, window).ok);
  const QByteArray before = ReadFile("Quorva.ini");

  table.SetMachineCount(14);
  for (int n = 3; n <= 14; ++n) table.Machine(n) = MachineRecord::NewMachine();
  // Declared outside the block so that it outlives the limit, which has to be gone before the
  // files are read back.
  SaveResult result;
  {
    // Ten bytes more than the file with two machines: far too little for fourteen, so the write
    // breaks off partway through the temporary file.
    testing_support::FileSizeLimit limit(before.size() + 10);
    result = settings.SaveMachines(table, 0, window);
  }

  EXPECT_FALSE(result.ok);
  // The message names the temporary file because that is the one being written when the space runs
  // out; the settings file has not been replaced at that point.
  EXPECT_TRUE(result.message.contains("X_Quorva.ini")) << result.message.toStdString();
  EXPECT_EQ(ReadFile("Quorva.ini"), before);
  EXPECT_EQ(Load().MachineCount(), 2);
}

#endif

}  // namespace
}  // namespace quorva
