/*
 * Drives the main window with clicks, keys and drops on the machine icons and compares four things
 * that must agree: the icons, the machine table, the settings file and the dialogs shown. A test
 * first puts the settings file in the state it needs, then calls Start(), and only then reaches
 * the window. Answers to a question are set before the command that asks it, and the dialogs shown
 * pile up until a test clears them. Machines are numbered from 1, and a current machine of 0 means
 * that none is selected.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/PlainTextControl.h"

#include <QDir>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include "common/LayoutUnits.h"
#include "serial/PortControl.h"
#include "support/MainWindowHarness.h"

namespace quorva {
namespace {

class MachineIconsTest : public testing::Test, public MainWindowHarness {
 protected:
  MachineIconArea* Icons() const { return window->Harness().upper->IconArea(); }
  void Click(int machine) const { QTest::mouseClick(Icons()->Icon(machine), Qt::LeftButton); }
  const MachineTable& Machines() const { return window->Harness().machines; }
  // Walks all 14 slots and skips hidden icons, so the list tells which names show and in what
  // order, but not whether a hidden slot lies between them.
  QStringList VisibleNames() const {
    QStringList names;
    for (int n = 1; n <= 14; ++n) {
      if (Icons()->Icon(n)->isVisible()) names << Icons()->NameLabel(n)->text();
    }
    return names;
  }
  // A drag from the file manager that ends on icon machine.
  void Drop(int machine, const QMimeData& data) const {
    // Both events go straight to the icon, the enter before the drop as in a real drag. sendEvent
    // returns only after the icon has handled the event, so data need only live until this call
    // ends.
    QWidget* icon = Icons()->Icon(machine);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(icon, &drop);
  }
  static QStringList Items(const QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  }
};

TEST_F(MachineIconsTest, IconsSitInTheGrid) {
  QStringList names;
  for (int n = 1; n <= 14; ++n) names << QStringLiteral("M%1").arg(n);
  WriteIni(Sections(names));
  Start();
  EXPECT_EQ(VisibleNames(), names);
  // The cases take the second column, the start of the second row and the last slot. Machine 5 is
  // the first to wrap: its left is back at 240 and its top is 360 + 1200 = 1560.
  const struct {
    int machine, left, top;
  } cases[] = {{1, 1560, 360}, {5, 240, 1560}, {14, 5520, 2760}};
  for (const auto& c : cases) {
    EXPECT_EQ(Icons()->Icon(c.machine)->geometry(), UnitsToPixels(c.left, c.top, 825, 705));
    EXPECT_EQ(Icons()->NameLabel(c.machine)->geometry(),
              UnitsToPixels(c.left - 120, c.top + 720, 1095, 255));
  }
  EXPECT_EQ(Icons()->AddMachineIcon()->geometry(), UnitsToPixels(360, 360, 615, 615));
  EXPECT_EQ(Icons()->AddMachineLabel()->text(), "Add Machine");
}

TEST_F(MachineIconsTest, AddMachineWithoutSettingsFileWritesTheFirstMachine) {
  Start();
  QTest::mouseDClick(Icons()->AddMachineIcon(), Qt::LeftButton);
  // The whole file is compared, so a changed default, a reordered key or a different blank line
  // fails here.
  EXPECT_EQ(
      ReadIni(),
      "[MC1]\r\nMCNAME=NEW\r\nMCPORT=1\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\n"
      "MCFOLDER=Unused\r\nMCFLOW=1\r\nMCCRLF=ON\r\nMCBLKTIC=5\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\n"
      "MCEXTENS=\r\nMCDRATE=1200\r\nMCDBITS=7\r\nMCPARITY=Even\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n"
      "\r\n[SCREEN]\r\nPAGEHEIGHT=6800\r\nDRAGBARYPOS=2000\r\nFONTSIZE=10\r\n\r\n");
  EXPECT_EQ(VisibleNames(), QStringList({"NEW"}));
  EXPECT_EQ(Icons()->Icon(1)->geometry().topLeft(), UnitsToPixels(1560, 360));
  // Adding a machine does not select it: the cover stays over the details and the port is not
  // opened.
  EXPECT_EQ(Machines().CurrentMachine(), 0);
  EXPECT_TRUE(window->Harness().upper->Cover()->isVisible());
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(port.opens, 0);
}

TEST_F(MachineIconsTest, TheFifteenthMachineIsRefused) {
  QStringList names;
  for (int n = 1; n <= 14; ++n) names << QStringLiteral("M%1").arg(n);
  // The screen section is written up front so that the file can be compared byte for byte after
  // the refusal.
  const QByteArray ini = Sections(names) + Screen("6800", "2000", "10");
  WriteIni(ini);
  Start();
  QTest::mouseDClick(Icons()->AddMachineIcon(), Qt::LeftButton);
  // ASSERT rather than EXPECT, because the lines below index the first dialog and must not run
  // when there is none.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Maximum number of MC Icons");
  EXPECT_EQ(dialogs.shown[0].text,
            "The maximum number of machine icons has been reached in this version.");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(Machines().MachineCount(), 14);
  EXPECT_EQ(ReadIni(), ini);
}

TEST_F(MachineIconsTest, ASaveThatFailsIsReportedWithTheFileAndTheMachineIsNotKept) {
  // A directory with the settings file's name makes the save fail, since a directory cannot be
  // opened for writing as a file.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("X_Quorva.ini")));
  Start();
  QTest::mouseDClick(Icons()->AddMachineIcon(), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Quorva");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
  EXPECT_TRUE(dialogs.shown[0].text.contains(
      QDir::toNativeSeparators(QDir(dir.path()).filePath(QStringLiteral("X_Quorva.ini")))))
      << dialogs.shown[0].text.toStdString();
  EXPECT_EQ(Machines().MachineCount(), 0) << "the icons show what the file holds";
  EXPECT_TRUE(VisibleNames().isEmpty());
}

TEST_F(MachineIconsTest, DeletingRenumbersTheMachinesAfterIt) {
  WriteIni(Sections({"A", "B", "C", "D"}));
  Start();
  Click(2);
  // The same command runs twice, first answered No, which must leave the names and the selection
  // alone, then Yes. The dialogs are not cleared in between, so the second question is shown[1].
  dialogs.answers = {Answer::No};
  window->Harness().panel.DeleteMachine();
  EXPECT_EQ(VisibleNames(), QStringList({"A", "B", "C", "D"}));
  EXPECT_EQ(Machines().CurrentMachine(), 2);

  dialogs.answers = {Answer::Yes};
  window->Harness().panel.DeleteMachine();
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[1].title, "Delete MC");
  EXPECT_EQ(dialogs.shown[1].text, "Are you sure you wish to delete the selected Machine?");
  EXPECT_EQ(dialogs.shown[1].icon, MessageIcon::Question);
  EXPECT_EQ(dialogs.shown[1].buttons, MessageButtons::YesNo);
  // The sections are numbered anew without a gap: C moves from 3 to 2 and D from 4 to 3.
  EXPECT_TRUE(ReadIni().startsWith(Sections({"A", "C", "D"}) + "[SCREEN]"));
  EXPECT_EQ(VisibleNames(), QStringList({"A", "C", "D"}));
  // The selection is dropped rather than passed to C, which now has the deleted machine's number.
  EXPECT_EQ(Machines().CurrentMachine(), 0);
  EXPECT_TRUE(window->Harness().upper->Cover()->isVisible());
}

TEST_F(MachineIconsTest, EveryMachineKeepsItsOwnProgramWhenAnEarlierOneIsDeleted) {
  WriteIni(Sections({"A", "B", "C", "D"}));
  Start();
  TransmitSide& side = window->Harness().transmitting;
  MachinePrograms& programs = window->Harness().programs;
  TransmitPane* pane = window->Harness().transmit;
  // The text mixes LF, CR and CRLF, so a move that evened out the line ends would fail the
  // comparisons below.
  const auto program = [](const QString& name) { return "PROGRAM " + name + "\nN10\rN20\r\n"; };
  for (int n = 1; n <= 4; ++n) {
    const QString name = QString(QChar(u'A' + n - 1));
    // Only C is read-only. After B is deleted the flag must be found at number 2, and number 3,
    // where it was, must be writable for D.
    programs.Program(n).SetReadOnly(n == 3);
    programs.Program(n).SetText(program(name));
    programs.Program(n).SetFilePath("/nc/" + name + ".nc");
    side.Loader().AddToQueue(n, "/nc/" + name + ".nc");
  }
  Click(2);
  dialogs.answers = {Answer::Yes};
  window->Harness().panel.DeleteMachine();

  // What each number must hold once machine 2 is gone. Number 4 has no machine any more, so its
  // text, queue, paths and file name must all be empty rather than a second copy of D's.
  const struct {
    int number;
    QString name;
    bool readOnly;
  } after[] = {{1, "A", false}, {2, "C", true}, {3, "D", false}, {4, "", false}};
  for (const auto& m : after) {
    const bool empty = m.name.isEmpty();
    EXPECT_EQ(programs.Program(m.number).Text(), empty ? QString() : program(m.name)) << m.number;
    // The window shows each program where it now belongs.
    const PlainTextControl shown(pane->Buffer(m.number));
    EXPECT_EQ(shown.Text(), empty ? QString() : program(m.name)) << m.number;
    EXPECT_EQ(shown.IsReadOnly(), m.readOnly) << m.number;
    // The queue lists bare file names and the paths list the full ones. Both must move together,
    // or an entry would stand for another machine's file.
    EXPECT_EQ(Items(window->Harness().transmit->Queue(m.number)),
              empty ? QStringList() : QStringList(m.name + ".nc"))
        << m.number;
    EXPECT_EQ(Items(window->Harness().transmit->Paths(m.number)),
              empty ? QStringList() : QStringList("/nc/" + m.name + ".nc"))
        << m.number;
    EXPECT_EQ(pane->FileName(m.number)->text(), empty ? QString() : "/nc/" + m.name + ".nc")
        << m.number;
  }
}

TEST_F(MachineIconsTest, RenameTakesOnlyNameKeysAndSavesOnEnter) {
  WriteIni(Sections({"LATHE1", "MILL"}));
  Start();
  Click(1);
  window->Harness().panel.StartRename();
  KeyFilterEdit* box = Icons()->RenameBox();
  ASSERT_TRUE(box->isVisible());
  // The box covers the name label of slot 1: 1560 - 120 = 1440 and 360 + 720 = 1080.
  EXPECT_EQ(box->geometry().topLeft(), UnitsToPixels(1440, 1080));
  // The old name is selected as a whole, so the first key typed replaces it.
  EXPECT_EQ(box->selectedText(), "LATHE1");

  // The slash and the full stop are dropped, which leaves the six characters of "MILL 2". Of the
  // next four keys only A and B fit, as the limit is eight.
  QTest::keyClicks(box, "MI/LL. 2");
  EXPECT_EQ(box->text(), "MILL 2");
  QTest::keyClicks(box, "ABCD");
  EXPECT_EQ(box->text(), "MILL 2AB") << "a ninth character is refused";
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClick(box, Qt::Key_Return);

  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(Machines().Machine(1)[Field::MCNAME], "MILL 2");
  EXPECT_EQ(Icons()->NameLabel(1)->text(), "MILL 2");
  EXPECT_EQ(window->Harness().upper->NameBox()->text(), "MILL 2") << "the left panel shows the new name";
  EXPECT_TRUE(ReadIni().startsWith("[MC1]\r\nMCNAME=MILL 2\r\n"));
}

TEST_F(MachineIconsTest, RenameToTheSameOrAnEmptyNameWritesNothing) {
  WriteIni(Sections({"LATHE1"}));
  Start();
  Click(1);
  // With the file gone, a save would create it again, so its absence proves that nothing was
  // written.
  RemoveIni();

  window->Harness().panel.StartRename();
  QTest::keyClick(Icons()->RenameBox(), Qt::Key_Return);
  EXPECT_FALSE(IniExists());

  window->Harness().panel.StartRename();
  // A name of spaces alone counts as empty: the box closes the rename without a save and the old
  // name stays.
  QTest::keyClicks(Icons()->RenameBox(), "   ");
  QTest::keyClick(Icons()->RenameBox(), Qt::Key_Return);
  EXPECT_FALSE(IniExists());
  EXPECT_EQ(Machines().Machine(1)[Field::MCNAME], "LATHE1");
  EXPECT_EQ(Icons()->NameLabel(1)->text(), "LATHE1");
}

// The rename box's keys keep most of these out, but what reaches it otherwise (an input method, a
// future change) must not cost machines their settings: such a name is refused and said why.
TEST_F(MachineIconsTest, RenameRefusesANameTheSettingsFileCannotKeep) {
  const QString lineBreak = QStringLiteral(
      "The machine name cannot hold a line break: in the settings file it would change other "
      "settings.");
  const auto marker = [](const char* name) {
    return QStringLiteral(
               "\"%1\" cannot be the name of a machine: the settings file uses it as a marker, "
               "and at the next start this machine and every machine after it would be lost.")
        .arg(QString::fromLatin1(name));
  };
  // Each case gives a label for the trace, the text put into the box and the message expected. The
  // line feed case would, if written as it stands, add an MCPORT line to the section. 0xD800 is
  // half of a surrogate pair without its other half, which is no valid character to encode.
  const struct {
    const char* name;
    QString typed;
    QString message;
  } cases[] = {
      {"marker NO_MC", QStringLiteral("NO_MC"), marker("NO_MC")},
      {"marker NOINIVAL", QStringLiteral("NOINIVAL"), marker("NOINIVAL")},
      {"marker NOINIFILE", QStringLiteral("NOINIFILE"), marker("NOINIFILE")},
      {"LF that would set the port", QStringLiteral("MILL\nMCPORT=6"), lineBreak},
      {"a lone CR", QStringLiteral("MILL\r"), lineBreak},
      {"a character the file cannot carry", QStringLiteral("MILL") + QChar(0xD800),
       QStringLiteral("The machine name holds a character that cannot be written to the settings "
                      "file.")},
  };
  WriteIni(Sections({"LATHE1", "MILL", "DRILL"}));
  Start();
  Click(2);
  // Taken after the start and the selection, so that only what the renames do can make a
  // difference.
  const QByteArray before = ReadIni();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.shown.clear();
    window->Harness().panel.StartRename();
    // Setting the text directly goes round the key filter, which would not let a line break
    // through.
    Icons()->RenameBox()->setText(c.typed);
    QTest::keyClick(Icons()->RenameBox(), Qt::Key_Return);

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "Quorva");
    EXPECT_EQ(dialogs.shown[0].text, c.message);
    EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(dialogs.shown[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(Machines().Machine(2)[Field::MCNAME], "MILL");
    EXPECT_EQ(Icons()->NameLabel(2)->text(), "MILL");
    EXPECT_EQ(ReadIni(), before);
  }

  // Only the markers themselves: a name that merely begins like one is a name.
  dialogs.shown.clear();
  window->Harness().panel.StartRename();
  Icons()->RenameBox()->setText(QStringLiteral("NO_MC2"));
  QTest::keyClick(Icons()->RenameBox(), Qt::Key_Return);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_EQ(ReadIni(), Sections({"LATHE1", "NO_MC2", "DRILL"}) + Screen("6800", "2000", "10"));
}

TEST_F(MachineIconsTest, SelectingAnotherMachineCommitsTheRenameFirst) {
  WriteIni(Sections({"LATHE1", "MILL"}));
  Start();
  Click(1);
  window->Harness().panel.StartRename();
  QTest::keyClicks(Icons()->RenameBox(), "TURN");
  // The click must store the typed name before the current machine changes. In the other order
  // "TURN" would go to machine 2 and overwrite "MILL".
  Click(2);
  EXPECT_EQ(Machines().Machine(1)[Field::MCNAME], "TURN");
  EXPECT_EQ(Machines().Machine(2)[Field::MCNAME], "MILL");
  EXPECT_EQ(Machines().CurrentMachine(), 2);
  EXPECT_TRUE(ReadIni().startsWith(Sections({"TURN", "MILL"})));
}

TEST_F(MachineIconsTest, SelectingShowsTheMachinesControlsAndDetails) {
  WriteIni(Sections({"A", "B"}));
  Start();
  TransmitPane* pane = window->Harness().transmit;
  // Shown by hand so that the check below proves the selection hides it.
  pane->Progress()->show();
  Click(2);
  EXPECT_EQ(Machines().CurrentMachine(), 2);
  EXPECT_TRUE(Icons()->Icon(2)->HasBorder());
  EXPECT_FALSE(Icons()->Icon(1)->HasBorder());
  EXPECT_TRUE(pane->Buffer(2)->isVisible());
  EXPECT_TRUE(pane->Queue(2)->isVisible());
  EXPECT_TRUE(pane->FileName(2)->isVisible());
  EXPECT_FALSE(pane->Buffer(1)->isVisible());
  EXPECT_FALSE(pane->Progress()->isVisible());
  EXPECT_FALSE(window->Harness().upper->Cover()->isVisible());
  EXPECT_EQ(window->Harness().upper->NameBox()->text(), "B");
  // The text box returns its lines separated by LF, although the description is built with CRLF.
  EXPECT_EQ(window->Harness().upper->DescriptionBox()->toPlainText(),
            "Mode: STANDARD\n\nPort: Com1\n1200 E 7 1\nXon/Xoff");
  EXPECT_TRUE(port.IsOpen());

  // A transfer or a wait for the CNC keeps the selection.
  TransferControl& transfer = window->Harness().transmitting.Transfer();
  // Each entry shows or hides one control whose visibility alone marks the window as busy, so no
  // real transfer is needed.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> busy = {
      {"a transfer", [&](bool shown) { transfer.ShowTransferControls(shown); }},
      {"the wait for a start signal", [&](bool shown) { pane->WaitingPanel()->setVisible(shown); }},
      {"the wait to repeat", [&](bool shown) { pane->RepeatPanel()->setVisible(shown); }},
  };
  for (const auto& [what, show] : busy) {
    show(true);
    Click(1);
    EXPECT_EQ(Machines().CurrentMachine(), 2) << what;
    // Hidden again so that the next state has to block the click by itself.
    show(false);
  }
}

TEST_F(MachineIconsTest, AFailedPortIsMarkedUntilTheNextSelection) {
  MachineRecord bad = Machine(QStringLiteral("BAD"));
  // The parity is spelled "Even" in a working machine; the lower-case form is enough to keep the
  // port from opening.
  bad[Field::MCPARITY] = QStringLiteral("even");
  WriteIni(Section(1, Machine(QStringLiteral("GOOD"))) + Section(2, bad));
  Start();

  Click(2);
  PictureBox* marker = Icons()->BadPortMarker();
  EXPECT_TRUE(marker->isVisible());
  // The marker stands at the top left corner of machine 2's icon: 240 + 2 * 1320 = 2880.
  EXPECT_EQ(marker->geometry(), UnitsToPixels(2880, 360, 150, 300));
  QPlainTextEdit* description = window->Harness().upper->DescriptionBox();
  EXPECT_EQ(description->toPlainText(),
            QString(PortControl::kAttentionText).replace(QStringLiteral("\r\n"), "\n"));
  EXPECT_EQ(description->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_FALSE(port.IsOpen());

  // A working machine must undo every sign of the failure: the marker, the message and its red
  // colour.
  Click(1);
  EXPECT_FALSE(marker->isVisible());
  EXPECT_TRUE(description->toPlainText().startsWith("Mode: STANDARD"));
  EXPECT_EQ(description->palette().color(QPalette::Text), QColor(Qt::black));
  EXPECT_TRUE(port.IsOpen());
}

TEST_F(MachineIconsTest, SelectingAnotherMachineDuringTheBlinkLeavesItsIconUnmarked) {
  MachineRecord bad = Machine(QStringLiteral("BAD"));
  bad[Field::MCPARITY] = QStringLiteral("even");
  WriteIni(Section(1, Machine(QStringLiteral("GOOD"))) + Section(2, bad));
  Start();
  // The click arrives while the marker blinks.
  QTimer::singleShot(0, [this] { Click(1); });
  // The click on machine 1 runs nested inside this one, so by the time this call returns both
  // selections are over. The outer one, which resumes last, must not put its marker or message
  // over the newer selection.
  Click(2);
  EXPECT_EQ(Machines().CurrentMachine(), 1);
  EXPECT_FALSE(Icons()->BadPortMarker()->isVisible());
  EXPECT_TRUE(window->Harness().upper->DescriptionBox()->toPlainText().startsWith("Mode: STANDARD"));
}

TEST_F(MachineIconsTest, DroppedFilesJoinTheQueueInOrder) {
  WriteIni(Sections({"A", "B"}));
  Start();
  const QString first = QDir(dir.path()).filePath(QStringLiteral("PART1.NC"));
  const QString second = QDir(dir.path()).filePath(QStringLiteral("PART 2.TXT"));
  QMimeData files;
  // Neither file exists on disk, so the drop has to queue the paths without opening them. The
  // space in the second name must come through the URL unchanged.
  files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
  Drop(2, files);

  EXPECT_EQ(Machines().CurrentMachine(), 2);
  TransmitPane* pane = window->Harness().transmit;
  EXPECT_EQ(Items(pane->Queue(2)), QStringList({"PART1.NC", "PART 2.TXT"}));
  EXPECT_EQ(Items(pane->Paths(2)), QStringList({first, second}));
  EXPECT_EQ(pane->Queue(2)->currentRow(), -1) << "nothing is loaded by a drop";
  EXPECT_TRUE(pane->Buffer(2)->toPlainText().isEmpty());

  // A drag without files still selects the machine it ends on, but adds nothing to its queue.
  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  Drop(1, text);
  EXPECT_EQ(Machines().CurrentMachine(), 1);
  EXPECT_EQ(pane->Queue(1)->count(), 0);
}

}  // namespace
}  // namespace quorva
