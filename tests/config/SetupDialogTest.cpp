/*
 * Drives the setup dialog through a running main window with simulated clicks and keys, then
 * compares the settings file, the machine table and the window with what was done. A test writes a
 * settings file, starts the window, selects a machine by its icon and hands its steps to InSetup,
 * which runs them while the dialog is open and then presses Quit. Messages shown on the way
 * collect in dialogs.shown, and dialogs.texts supplies typed answers. Checks placed after InSetup
 * see the state once the dialog has closed.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QTest>

#include "common/LayoutUnits.h"
#include "config/InfoWindow.h"
#include "config/SetupDialog.h"
#include "support/MainWindowHarness.h"

namespace quorva {
namespace {

class SetupDialogTest : public testing::Test, public MainWindowHarness {
 protected:
  // A real folder on disk, deleted with the fixture together with whatever a test made in it.
  QTemporaryDir folder;

  // The settings must be on disk before Start(), and the click on the icon makes machine 1 the
  // current one, which is the machine the setup dialog then edits. The font size is text because
  // it goes into the file as given.
  void StartWithLathe(const QByteArray& fontSize = "12") {
    MachineRecord lathe = Machine(QStringLiteral("LATHE1"));
    lathe[Field::MCFOLDER] = folder.path();
    WriteIni(Section(1, lathe) + Screen("6800", "4365", fontSize));
    Start();
    QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  }

  // Opens the setup dialog from the toolbar, runs steps in it and closes it.
  void InSetup(const std::function<void(SetupDialog*)>& steps) {
    bool ran = false;
    // The watch has to be in place before the click that opens the dialog, because the steps run
    // while that click is still being handled. An ASSERT that fails inside the steps leaves only
    // the steps: Quit is still pressed, so the dialog does not stay open and block the test.
    const auto setupWatch = OnNextModal<SetupDialog>([&](SetupDialog* dialog) {
      steps(dialog);
      ran = true;
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Quit")), Qt::LeftButton);
    });
    QTest::mouseClick(window->Harness().tools->SetupPicture(), Qt::LeftButton);
    // Without this check a dialog that never opened would skip all the steps, and the expectations
    // in them, unnoticed.
    ASSERT_TRUE(ran);
  }

  template <typename W>
  static W* Control(SetupDialog* dialog, const char* name) {
    // Looks the control up by its Qt object name. ASSERT needs a function that returns void, so a
    // missing control is reported by name with EXPECT instead.
    W* control = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

  static void Choose(SetupDialog* dialog, const char* list, const char* entry) {
    auto* combo = Control<QComboBox>(dialog, list);
    // The entry must match in full, including case. An unknown one gives index -1, which clears
    // the selection. Setting the index in code does not count as a choice by the user, so a test
    // that needs one presses a key instead, as ChoosingPullmaxShowsItsNote does.
    combo->setCurrentIndex(combo->findText(QString::fromLatin1(entry)));
  }

  // The text an explanation window shows when trigger opens it; the window is closed with OK.
  static QString ExplanationShownBy(const std::function<void()>& trigger) {
    QString shown;
    // Works like InSetup, one level deeper: the info window opens on top of the setup dialog. If
    // none opens, the returned text stays empty and the caller's comparison fails.
    const auto infoWatch = OnNextModal<InfoWindow>([&](InfoWindow* info) {
      EXPECT_EQ(info->windowTitle(), "Info");
      shown = info->TextArea()->toPlainText();
      QTest::mouseClick(info->OkButton(), Qt::LeftButton);
    });
    trigger();
    return shown;
  }
};

// Some entries are stored in another form than they are shown: COM4 becomes MCPORT=4 and RTS/CTS
// becomes MCFLOW=2. The folder is not touched in the steps and must come out as it went in. Quit
// still follows the save, so the file is read after both.
TEST_F(SetupDialogTest, SaveWritesTheSettingsAndKeepsTheFolder) {
  StartWithLathe();
  InSetup([&](SetupDialog* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Port Setup.");
    EXPECT_EQ(Control<QLineEdit>(dialog, "txtName")->text(), "LATHE1");
    Control<QLineEdit>(dialog, "txtName")->setText(QStringLiteral("MILL 3"));
    Choose(dialog, "cboNCMode", "FANUC");
    Choose(dialog, "Combo2", "COM4");
    Choose(dialog, "Combo1", "9600");
    Choose(dialog, "cboFlow", "RTS/CTS");
    Choose(dialog, "Combo4", "8");
    Choose(dialog, "Combo5", "None");
    Choose(dialog, "cboBlkTic", "Fast");
    Control<QCheckBox>(dialog, "Check3")->setChecked(false);
    const int width = dialog->SaveButton()->width();
    QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->SaveButton()->width(), width);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open after a save";
  });
  EXPECT_TRUE(ReadIni().startsWith(
      "[MC1]\r\nMCNAME=MILL 3\r\nMCPORT=4\r\nMCMODE=FANUC\r\nMCCOMPAR=Unused\r\nMCFOLDER=" +
      folder.path().toLocal8Bit() +
      "\r\nMCFLOW=2\r\nMCCRLF=OFF\r\nMCBLKTIC=Fast\r\nMCBLKNUL=OFF\r\nMCPREFIX=\r\n"
      "MCEXTENS=\r\nMCDRATE=9600\r\nMCDBITS=8\r\nMCPARITY=None\r\nMCSBITS=1\r\nMCEOB=CRLF\r\n"))
      << ReadIni().toStdString();
  EXPECT_EQ(window->Harness().upper->IconArea()->NameLabel(1)->text(), "MILL 3");
  // A save leaves no machine selected, whereas Quit alone selects the edited machine again. Other
  // tests use this difference to tell whether the icons were rebuilt.
  EXPECT_EQ(window->Harness().machines.CurrentMachine(), 0) << "the save rebuilt the icons";

  // The machine has to be selected again before its description can show the saved values.
  QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  EXPECT_EQ(window->Harness().upper->DescriptionBox()->toPlainText(),
            "Mode: FANUC\n\nPort: Com4\n9600 N 8 1\nRTS/CTS");
}

// Save refuses what the settings file cannot keep as it is; the machine, the file and the icons
// stay as they were and the dialog stays open for a correction.
TEST_F(SetupDialogTest, SaveRefusesWhatTheSettingsFileCannotKeep) {
  const auto marker = [](const char* name) {
    return QStringLiteral(
               "\"%1\" cannot be the name of a machine: the settings file uses it as a marker, "
               "and at the next start this machine and every machine after it would be lost.")
        .arg(QString::fromLatin1(name));
  };
  // One row per refusal: the box, the text put in it and the full message expected. The reserved
  // names are markers in the settings file, a line break would start a new line there, and
  // QChar(0xDBFF) is half of a surrogate pair, which has no encoding on its own.
  const struct {
    const char* box;
    QString text;
    QString message;
  } cases[] = {
      {"txtName", QStringLiteral("NO_MC"), marker("NO_MC")},
      {"txtName", QStringLiteral("NOINIVAL"), marker("NOINIVAL")},
      {"txtName", QStringLiteral("NOINIFILE"), marker("NOINIFILE")},
      {"txtName", QStringLiteral("MILL\nMCPORT=6"),
       QStringLiteral("The machine name cannot hold a line break: in the settings file it would "
                      "change other settings.")},
      {"txtName", QStringLiteral("MILL") + QChar(0xDBFF),
       QStringLiteral("The machine name holds a character that cannot be written to the settings "
                      "file.")},
      {"Text5", QStringLiteral("\r"),
       QStringLiteral("The prefix cannot hold a line break: in the settings file it would change "
                      "other settings.")},
      {"Text3", QStringLiteral("N\nC"),
       QStringLiteral("The file name extension cannot hold a line break: in the settings file it "
                      "would change other settings.")},
  };
  StartWithLathe();
  const QByteArray before = ReadIni();
  // A copy, not a reference, so that later changes to the table cannot alter what it is compared
  // with.
  const MachineRecord stored = window->Harness().machines.Machine(1);
  InSetup([&](SetupDialog* dialog) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.box);
      SCOPED_TRACE(c.message.toStdString());
      dialogs.shown.clear();
      auto* box = Control<QLineEdit>(dialog, c.box);
      const QString kept = box->text();
      // setText goes past the key filter that typing meets, so texts that cannot be typed still
      // reach the check made by Save.
      box->setText(c.text);
      // A valid change made along with the bad text: a save that stored some fields before
      // refusing would show up as port 6 in the record or the file.
      Choose(dialog, "Combo2", "COM6");
      QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);

      ASSERT_EQ(dialogs.shown.size(), 1u);
      EXPECT_EQ(dialogs.shown[0].title, "Quorva");
      EXPECT_EQ(dialogs.shown[0].text, c.message);
      EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
      EXPECT_EQ(window->Harness().machines.Machine(1), stored);
      EXPECT_EQ(ReadIni(), before);
      EXPECT_EQ(window->Harness().machines.CurrentMachine(), 1) << "the icons were not rebuilt";
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(box->text(), c.text) << "left for the operator to correct";
      // Puts the good text back, so that the next row is refused for its own box and not for this
      // one.
      box->setText(kept);
    }
    // Corrected, the same dialog saves.
    dialogs.shown.clear();
    QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialogs.shown.empty());
  });
  // The port chosen during the refused attempts was kept in the dialog, so the corrected save
  // writes 6 next to the unchanged name.
  EXPECT_TRUE(ReadIni().startsWith("[MC1]\r\nMCNAME=LATHE1\r\nMCPORT=6\r\n"));
}

TEST_F(SetupDialogTest, QuitStoresNothingAndSelectsTheMachineAgain) {
  StartWithLathe();
  const QByteArray before = ReadIni();
  // Selecting the machine again opens its port again, so the count must have grown by the time the
  // dialog has closed.
  const int opens = port.opens;
  InSetup([&](SetupDialog* dialog) {
    Choose(dialog, "Combo1", "300");
    EXPECT_TRUE(dialog->FontSizeEntry(12)->isChecked());
    // The font entries exclude one another: triggering 16 takes the check mark from 12. Nothing
    // reaches the machine table until Save.
    dialog->FontSizeEntry(16)->trigger();
    EXPECT_FALSE(dialog->FontSizeEntry(12)->isChecked());
  });
  EXPECT_EQ(ReadIni(), before);
  EXPECT_EQ(window->Harness().machines.FontSize(), 12);
  EXPECT_EQ(window->Harness().machines.CurrentMachine(), 1);
  EXPECT_GT(port.opens, opens) << "the port is configured again";
}

TEST_F(SetupDialogTest, TheFontSizeAppliesWithSave) {
  StartWithLathe();
  InSetup([&](SetupDialog* dialog) {
    dialog->FontSizeEntry(16)->trigger();
    QTest::mouseClick(dialog->SaveButton(), Qt::LeftButton);
  });
  EXPECT_EQ(window->Harness().machines.FontSize(), 16);
  EXPECT_TRUE(ReadIni().endsWith("FONTSIZE=16\r\n\r\n"));
  // Samples the first two channels and a high one; both the buffer and the queue must take the new
  // size.
  for (int n : {0, 1, 14}) {
    EXPECT_EQ(window->Harness().transmit->Buffer(n)->font().pointSizeF(), 16) << n;
    EXPECT_EQ(window->Harness().transmit->Queue(n)->font().pointSizeF(), 16) << n;
  }
}

TEST_F(SetupDialogTest, BoxesTakeOnlyTheirKeys) {
  StartWithLathe();
  InSetup([&](SetupDialog* dialog) {
    auto* name = Control<QLineEdit>(dialog, "txtName");
    // The box still holds LATHE1, whose six letters would use up most of the room.
    name->clear();
    QTest::keyClicks(name, "ab/c.d-e_f g");
    // The slash and the dot are dropped. The eight characters a b c d - e _ f then fill the box,
    // so the final g no longer gets in.
    EXPECT_EQ(name->text(), "abcd-e_f");
    auto* prefix = Control<QLineEdit>(dialog, "Text5");
    QTest::keyClicks(prefix, "*q");
    // The asterisk is refused and the small q is turned into a capital.
    EXPECT_EQ(prefix->text(), "Q");
  });
}

TEST_F(SetupDialogTest, ChoosingPullmaxShowsItsNote) {
  MachineRecord pullmax = Machine(QStringLiteral("PRESS"));
  // OKUMA is stored because PULLMAX is the entry just above it, so a single Up key chooses
  // PULLMAX.
  pullmax[Field::MCMODE] = QStringLiteral("OKUMA");
  WriteIni(Section(1, pullmax));
  Start();
  QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  InSetup([&](SetupDialog* dialog) {
    EXPECT_TRUE(dialogs.shown.empty()) << "filling the dialog is not choosing";
    auto* mode = Control<QComboBox>(dialog, "cboNCMode");
    mode->setFocus();
    // A key press counts as a choice by the user, unlike the filling of the dialog, which must not
    // bring up the note.
    QTest::keyClick(mode, Qt::Key_Up);
    EXPECT_EQ(mode->currentText(), "PULLMAX");
  });
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(dialogs.shown[0].text,
            "The Pullmax setting relates to a particular make model of cnc machine/control "
            "called 'Pullmax'. This setting is unlikely to work correctly with any other "
            "make/model of CNC machine");
}

TEST_F(SetupDialogTest, QuestionButtonsAndHelpEntriesShowTheirExplanations) {
  StartWithLathe();
  InSetup([&](SetupDialog* dialog) {
    // The texts use CR LF, but toPlainText() gives back plain line feeds, so the expected text is
    // converted before comparing.
    const auto shown = [](Explanation which) {
      return ExplanationText(which).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    const std::pair<const char*, Explanation> buttons[] = {
        {"ExplainFlowControl", Explanation::FlowControl},
        {"ExplainBlockEnd", Explanation::BlockEnd},
        {"ExplainBlockDelay", Explanation::BlockDelay},
        {"ExplainBlockSpace", Explanation::BlockSpace},
    };
    for (const auto& [name, which] : buttons) {
      QPushButton* button = Control<QPushButton>(dialog, name);
      EXPECT_EQ(ExplanationShownBy([&] { QTest::mouseClick(button, Qt::LeftButton); }),
                shown(which))
          << name;
    }
    // Captions must match the menu exactly, odd spelling included. The machine name and Force
    // CR/LF explanations are tested only here, as the button table has no row for them.
    const std::pair<const char*, Explanation> entries[] = {
        {"NCName", Explanation::MachineName},     {"FlowControl", Explanation::FlowControl},
        {"BlockkDelay", Explanation::BlockDelay}, {"BlockEnd", Explanation::BlockEnd},
        {"BlockSpace", Explanation::BlockSpace},  {"Force CR/LF", Explanation::ForceCrLf},
    };
    QMenu* help = nullptr;
    for (QAction* menu : dialog->findChild<QMenuBar*>()->actions()) {
      // The ampersand marks the shortcut letter and is part of the action's text.
      if (menu->text() == "&Help") help = menu->menu();
    }
    ASSERT_NE(help, nullptr);
    for (const auto& [caption, which] : entries) {
      QAction* entry = nullptr;
      for (QAction* action : help->actions()) {
        if (action->text() == caption) entry = action;
      }
      ASSERT_NE(entry, nullptr) << caption;
      EXPECT_EQ(ExplanationShownBy([&] { entry->trigger(); }), shown(which)) << caption;
    }
  });
}

TEST_F(SetupDialogTest, MakeNewFolderInTheFolderShown) {
  StartWithLathe();
  InSetup([&](SetupDialog* dialog) {
    EXPECT_EQ(dialog->FolderShown(), folder.path());
    QPushButton* make = Control<QPushButton>(dialog, "MakeNewFolder");
    // The answers to three clicks: the first makes PARTS, the second fails because PARTS exists,
    // and the empty third makes nothing and brings no error.
    dialogs.texts = {QStringLiteral("PARTS"), QStringLiteral("PARTS"), QString()};
    for (int i = 0; i < 3; ++i) QTest::mouseClick(make, Qt::LeftButton);
    EXPECT_TRUE(QDir(folder.path()).exists(QStringLiteral("PARTS")));
    // Three prompts and one error: prompts at 0, 1 and 3, with the error at 2, straight after the
    // second prompt.
    ASSERT_EQ(dialogs.shown.size(), 4u);
    EXPECT_EQ(dialogs.shown[0].title, "Create New Folder");
    EXPECT_EQ(dialogs.shown[0].text,
              "A new INPUT directory/Folder will be created\r\nin the currently open parent "
              "directory\r\n\r\n Enter a name for the new folder.");
    EXPECT_EQ(dialogs.shown[2].text,
              "The directory cannot be created, it may already exists, or the disk is full");
    EXPECT_EQ(dialogs.shown[2].title, "Quorva");
    EXPECT_EQ(dialogs.shown[2].icon, MessageIcon::None);
  });
}

}  // namespace
}  // namespace quorva
