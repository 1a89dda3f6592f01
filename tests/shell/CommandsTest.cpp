/*
 * Drives the main window with simulated mouse clicks on machine icons, menu items and toolbar
 * pictures, then checks what opened, closed or was refused. The fixture writes the machine
 * sections and starts the window; its helpers click and read back the menu's place. Message and
 * file dialogs are scripted and recorded in dialogs.shown, while the setup dialog and the receive
 * editor really open, so a watch must be set before the click that opens them and must close them
 * again.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "common/LayoutUnits.h"
#include "config/SetupDialog.h"
#include "receive/ReceiveEditorWindow.h"
#include "support/MainWindowHarness.h"

namespace quorva {
namespace {

// The machine menu and the toolbar, each command reached through the main window as the
// operator reaches it.
class CommandsTest : public testing::Test, public MainWindowHarness {
 protected:
  MachineIconArea* Icons() const { return window->Harness().upper->IconArea(); }
  MachineMenu* Menu() const { return window->Harness().menu; }

  // The sections must be written before Start for the window to come up with these machines; they
  // are numbered from 1 in the order of names.
  void StartWith(const QStringList& names) {
    WriteIni(Sections(names));
    Start();
  }
  void Select(int machine) const { QTest::mouseClick(Icons()->Icon(machine), Qt::LeftButton); }
  // A right-click on the icon, the pointer x layout units into it.
  void RightClick(int machine, int x) const {
    const QPoint at(UnitsToPixels(x), 5);
    QTest::mousePress(Icons()->Icon(machine), Qt::RightButton, {}, at);
    QTest::mouseRelease(Icons()->Icon(machine), Qt::RightButton, {}, at);
    // mouseClick sends a press and release of its own, so the icon gets two full pairs of
    // right-button events.
    QTest::mouseClick(Icons()->Icon(machine), Qt::RightButton, {}, at);
  }
  // A caption that matches no item clicks nothing and reports nothing, so a wrong name shows up
  // only in the caller's expectations.
  void Choose(const QString& caption) const {
    for (int i = 0; i < MachineMenu::kItemCount; ++i) {
      if (Menu()->Item(i)->text() == caption) QTest::mouseClick(Menu()->Item(i), Qt::LeftButton);
    }
  }
  int MenuLeft() const { return static_cast<int>(PixelsToUnits(Menu()->x())); }
  int MenuTop() const { return static_cast<int>(PixelsToUnits(Menu()->y())); }
  // Searches everything recorded so far, not just the latest dialog, so a test asking twice for
  // the same kind and title must clear the list in between.
  bool Shown(const QString& kind, const QString& title) const {
    for (const auto& s : dialogs.shown) {
      if (s.kind == kind && s.title == title) return true;
    }
    return false;
  }
  void Click(QWidget* widget) const { QTest::mouseClick(widget, Qt::LeftButton); }
  Toolbar* Tools() const { return window->Harness().tools; }
};

TEST_F(CommandsTest, TheMenuOpensBesideThePointerAndLeftOfItInTheLastColumn) {
  StartWith({"A", "B", "C", "D"});
  RightClick(2, 105);
  ASSERT_TRUE(Menu()->IsOpen());
  // The sum is 5385 for machine 2. For machine 4 the same sum gives 8025, less 1455 makes 6570,
  // which puts the menu left of the pointer. The tolerance leaves room for rounding between layout
  // units and whole pixels.
  EXPECT_NEAR(MenuLeft(), 2880 + 2400 + 105, 15);
  EXPECT_EQ(MenuTop(), 600);
  EXPECT_EQ(window->Harness().machines.CurrentMachine(), 2) << "the click after the release selects";

  RightClick(4, 105);
  EXPECT_NEAR(MenuLeft(), 5520 + 2400 + 105 - 1455, 15);

  QTest::mouseClick(Icons()->Icon(4), Qt::LeftButton);
  EXPECT_FALSE(Menu()->IsOpen()) << "a release of another button closes it";
}

TEST_F(CommandsTest, EachItemActsOnTheCurrentMachine) {
  StartWith({"A", "B"});
  RightClick(2, 100);
  // Starts as true so that the check below also fails if no question is asked and the hook never
  // runs.
  bool menuDrawnUnderQuestion = true;
  dialogs.onMessage = [&](const ScriptedDialogs::Shown&) {
    menuDrawnUnderQuestion = Menu()->isVisible();
  };
  Choose("Clear");
  // Later questions, such as the one from Delete, must not run this hook again.
  dialogs.onMessage = nullptr;
  EXPECT_TRUE(Shown("message", "Clear Buffers/Queues?"));
  EXPECT_FALSE(menuDrawnUnderQuestion) << "the menu closes before its command asks";
  EXPECT_FALSE(Menu()->IsOpen());

  RightClick(2, 100);
  Choose("Rename");
  EXPECT_TRUE(Icons()->RenameBox()->isVisible());
  // Ends the rename before the next right-click, so the following commands don't start with the
  // name box still open.
  window->Harness().panel.CommitRename();

  RightClick(2, 100);
  Choose("Delete");
  EXPECT_TRUE(Shown("message", "Delete MC"));

  RightClick(2, 100);
  bool setupShown = false;
  // The dialog runs inside the click made by Choose, which returns only once the callback has
  // rejected it.
  const auto setupWatch = OnNextModal<SetupDialog>([&](SetupDialog* dialog) {
    setupShown = true;
    dialog->reject();
  });
  Choose("Properties");
  EXPECT_TRUE(setupShown);

  RightClick(2, 100);
  // The answer has to be queued first, because the file dialog is asked for within the click.
  dialogs.files = {QString()};
  Choose("Open");
  EXPECT_TRUE(Shown("open", QString()));

  // Both items open the same editor window; what tells them apart is the scan panel, read before
  // the editor closes. Afterwards the receive timer must be off for either.
  for (const char* item : {"Receive", "Port Scan"}) {
    RightClick(2, 100);
    bool scanPanel = false;
    bool editorShown = false;
    const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
      editorShown = true;
      scanPanel = editor->AutoScanPanel().IsVisible();
      editor->Close();
    });
    Choose(item);
    EXPECT_TRUE(editorShown) << item;
    EXPECT_EQ(scanPanel, QString(item) == "Port Scan") << item;
    EXPECT_FALSE(window->Harness().receiving.Receive().ReceiveTimer().IsEnabled()) << item;
  }
}

TEST_F(CommandsTest, OpenAndReceiveNeedAnOpenPortButPortScanDoesNot) {
  // Set before the window starts, so that selecting the machine already meets the failing port.
  port.openFails = true;
  StartWith({"A"});
  Select(1);
  ASSERT_FALSE(port.IsOpen());
  for (const char* item : {"Open", "Receive"}) {
    RightClick(1, 100);
    Choose(item);
    EXPECT_FALSE(Menu()->IsOpen()) << item;
  }
  // Open refuses silently: of the two commands, only Receive accounts for the single dialog
  // counted below.
  EXPECT_FALSE(Shown("open", QString()));
  // Receive says why nothing opens, as Send does.
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Can't receive");
  EXPECT_EQ(dialogs.shown[0].text, "The selected PC Com port is not open/available");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
  dialogs.shown.clear();

  bool editorShown = false;
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    editorShown = true;
    editor->Close();
  });
  RightClick(1, 100);
  Choose("Port Scan");
  EXPECT_TRUE(editorShown);
}

TEST_F(CommandsTest, NothingOpensDuringATransfer) {
  StartWith({"A"});
  Select(1);
  // Puts the window into its transfer state directly, without sending a program.
  window->Harness().transmitting.Transfer().ShowTransferControls(true);
  RightClick(1, 100);
  EXPECT_FALSE(Menu()->IsOpen());
  // As the next test shows, 0 is Exit, 1 Editor, 2 Clear, 3 Receive, 4 Setup and 7 Menu.
  for (int n : {0, 1, 2, 3, 4, 7}) Click(Tools()->Picture(n));
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(Menu()->IsOpen());
  EXPECT_EQ(programEnded, 0) << "not even Exit";
}

TEST_F(CommandsTest, ToolbarCommandsAndTheirRefusals) {
  StartWith({"A"});
  // No machine selected: Setup, Menu and Receive do nothing; Clear still asks.
  Click(Tools()->Picture(4));
  Click(Tools()->Picture(7));
  Click(Tools()->Picture(3));
  EXPECT_FALSE(Menu()->IsOpen());
  EXPECT_TRUE(dialogs.shown.empty());
  Click(Tools()->Picture(2));
  EXPECT_TRUE(Shown("message", "Clear Buffers/Queues?"));

  Select(1);
  Click(Tools()->Picture(7));
  EXPECT_TRUE(Menu()->IsOpen());
  // Opened from the toolbar, the menu has a fixed place, unlike the right-click menu that follows
  // the pointer.
  EXPECT_EQ(MenuLeft(), 3600);
  EXPECT_EQ(MenuTop(), 0);
  Click(Tools()->Picture(7));
  EXPECT_FALSE(Menu()->IsOpen()) << "pressed again, it closes";

  bool editorShown = false;
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    editorShown = true;
    editor->Close();
  });
  Click(Tools()->Picture(1));
  EXPECT_TRUE(editorShown) << "Editor";

  Click(Tools()->Picture(0));
  EXPECT_EQ(programEnded, 1) << "Exit";
}

TEST_F(CommandsTest, ReceiveNeedsAMachineWithAnOpenPort) {
  port.openFails = true;
  StartWith({"A"});
  Select(1);
  bool editorShown = false;
  // Should the editor open after all, the watch closes it, so the test fails on the flag instead
  // of waiting on a modal window.
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    editorShown = true;
    editor->Close();
  });
  Click(Tools()->Picture(3));
  // The caption under a picture gives the same command as the picture, hence two dialogs from the
  // two clicks.
  Click(Tools()->Caption(3));
  EXPECT_FALSE(editorShown);
  QCoreApplication::processEvents();
  // Each click says why, as Send does.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  for (const auto& shown : dialogs.shown) {
    EXPECT_EQ(shown.title, "Can't receive");
    EXPECT_EQ(shown.text, "The selected PC Com port is not open/available");
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
  }
}

}  // namespace
}  // namespace quorva
