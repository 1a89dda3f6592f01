#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "common/LayoutUnits.h"
#include "config/InfoWindow.h"
#include "receive/ReceiveEditorWindow.h"
#include "support/FileFaults.h"
#include "support/MainWindowHarness.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

class MainWindowTest : public testing::Test, public MainWindowHarness {
 protected:
  static int ScreenUnits() {
    return static_cast<int>(PixelsToUnits(QGuiApplication::primaryScreen()->geometry().height()));
  }
  // What the operator sees of the layout: the regions' pixel geometry.
  void ExpectLaidOut(int height, int paneTop) const {
    MainWindow& w = *window;
    EXPECT_EQ(w.WindowHeight(), height);
    // Outer sizes, frame included, as the operator sees them.
    EXPECT_EQ(w.frameGeometry().height(), UnitsToPixels(height));
    EXPECT_EQ(w.frameGeometry().width(), UnitsToPixels(9360));
    EXPECT_EQ(w.Harness().machines.DragBarYPos(), paneTop);
    TransmitPane* pane = w.Harness().transmit;
    EXPECT_EQ(pane->geometry(), UnitsToPixels(2595, paneTop, 6855, height - paneTop - 580));
    for (int n = 0; n <= 14; ++n) {
      EXPECT_EQ(pane->Buffer(n)->height(), UnitsToPixels(height - paneTop - 935)) << n;
      EXPECT_EQ(pane->Queue(n)->geometry(), UnitsToPixels(0, 4365, 2560, height - 5020)) << n;
    }
    EXPECT_EQ(pane->Progress()->geometry(), UnitsToPixels(0, height - 635, 8655, 255));
    EXPECT_EQ(pane->Percent()->geometry(), UnitsToPixels(8640, height - 675, 615, 285));
  }

  // The "Waiting for CNC" panel of the transmit pane, a button on it, and whether it lies over
  // the centre of another of the pane's controls.
  QWidget* WaitingPanel() const { return window->Harness().transmit->WaitingPanel(); }
  void ClickOnWaitingPanel(const char* button) const {
    auto* widget = WaitingPanel()->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(widget, nullptr) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  bool WaitingPanelCovers(QWidget* control) const {
    QWidget* top = window->Harness().transmit->childAt(control->geometry().center());
    return top == WaitingPanel() || WaitingPanel()->isAncestorOf(top);
  }
};

TEST_F(MainWindowTest, StartsWithoutSettingsFile) {
  MainWindow& w = Start();
  EXPECT_EQ(w.windowTitle(), "Quorva");
  EXPECT_EQ(w.objectName(), "frmQuorva");
  ExpectLaidOut(6800, 2000);
  EXPECT_EQ(w.Harness().machines.MachineCount(), 0);
  EXPECT_EQ(w.Harness().machines.CurrentMachine(), 0);
  EXPECT_TRUE(w.Harness().upper->Cover()->isVisible());
  for (int n = 1; n <= 14; ++n) EXPECT_FALSE(w.Harness().upper->IconArea()->Icon(n)->isVisible());
  EXPECT_TRUE(w.Harness().upper->IconArea()->AddMachineIcon()->isVisible());

  TransmitPane* pane = w.Harness().transmit;
  EXPECT_EQ(pane->FileName(0)->text(), "Click [HERE] to resize");
  EXPECT_TRUE(pane->Buffer(0)->isVisible());
  EXPECT_TRUE(pane->Buffer(0)->isReadOnly());
  EXPECT_TRUE(pane->Queue(0)->isVisible());
  EXPECT_FALSE(pane->Queue(0)->isEnabled());
  EXPECT_TRUE(pane->SendButton()->isVisible());
  const QList<QWidget*> hiddenAtStart = {
      pane->StopButton(), pane->PauseButton(), pane->WaitingPanel(),   pane->RepeatPanel(),
      pane->Progress(),   pane->Percent(),     pane->PreparingNotice()};
  for (QWidget* hidden : hiddenAtStart) {
    EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
  }
  EXPECT_EQ(pane->Buffer(1)->font().pointSizeF(), 10);

  EXPECT_EQ(port.opens, 0) << "no port opens until a machine is selected";
  const QList<const SerialComponent*> ports = {&port, &scanPorts[0], &scanPorts[5]};
  for (const SerialComponent* p : ports) {
    EXPECT_EQ(p->InBufferSize(), 8192);
    EXPECT_EQ(p->InHighLimit(), 2048);
    EXPECT_EQ(p->InLimit(), 256);
  }
  EXPECT_TRUE(w.Harness().transmitting.InputGuard().IsEnabled());
  EXPECT_EQ(w.Harness().transmitting.InputGuard().IntervalMs(), 100);
  EXPECT_FALSE(w.Harness().receiving.Receive().ReceiveTimer().IsEnabled());
  EXPECT_EQ(w.Harness().receiving.Receive().ReceiveTimer().IntervalMs(), 50);
}

TEST_F(MainWindowTest, ClosingRightAfterStartWritesTheLayoutAndEndsTheProgram) {
  Start().close();
  EXPECT_EQ(programEnded, 1);
  EXPECT_EQ(ReadIni(), "[SCREEN]\r\nPAGEHEIGHT=6800\r\nDRAGBARYPOS=2000\r\nFONTSIZE=10\r\n\r\n");
  EXPECT_TRUE(dialogs.shown.empty());
}

// What each window asks the window manager for: its buttons (the Motif hints follow the flags)
// and, where its frame is fixed, one size only, which also keeps a maximise button away.
TEST_F(MainWindowTest, EachWindowAsksForTheButtonsItHasAndNoOthers) {
  MainWindow& main = Start();
  InfoWindow info(QStringLiteral("text"), &main);
  ReceiveEditorWindow editor(&main);
  const struct {
    const char* window;
    QWidget* widget;
    Qt::WindowFlags wanted;
    Qt::WindowFlags unwanted;
    bool fixedSize;
  } windows[] = {
      {"main window", &main,
       Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint,
       Qt::WindowMaximizeButtonHint, false},
      {"Info", &info, Qt::WindowTitleHint,
       Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint |
           Qt::WindowSystemMenuHint,
       true},
      {"Editor", &editor, Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
       Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint, true},
  };
  for (const auto& w : windows) {
    SCOPED_TRACE(w.window);
    const Qt::WindowFlags flags = w.widget->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "the window's own choice of buttons";
    EXPECT_EQ(flags & w.wanted, w.wanted);
    EXPECT_EQ(flags & w.unwanted, Qt::WindowFlags());
    EXPECT_EQ(w.widget->minimumWidth(), w.widget->maximumWidth()) << "the width is fixed";
    EXPECT_EQ(w.widget->minimumHeight() == w.widget->maximumHeight(), w.fixedSize);
  }
}

// A modal window with no minimise button stays on the screen when a window manager minimises it
// anyway: minimised, it would leave a main window that takes no input.
TEST_F(MainWindowTest, TheModalWindowsUndoAMinimise) {
  MainWindow& main = Start();
  InfoWindow info(QStringLiteral("text"), &main);
  ReceiveEditorWindow editor(&main);
  for (QWidget* window : {static_cast<QWidget*>(&info), static_cast<QWidget*>(&editor)}) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    window->show();
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(!window->isMinimized());
    window->hide();
  }
}

// No maximise button: a maximise that a window manager offers anyway is undone.
TEST_F(MainWindowTest, AMaximiseIsUndone) {
  MainWindow& w = Start();
  const QRect before = w.geometry();
  w.setWindowState(w.windowState() | Qt::WindowMaximized);
  QTRY_VERIFY(!w.isMaximized());
  QCoreApplication::processEvents();
  EXPECT_EQ(w.geometry().size(), before.size());
  ExpectLaidOut(6800, 2000);
}

TEST_F(MainWindowTest, ClosingIgnoresAFailedSave) {
  // A folder where the temporary settings file should go: it cannot be written.
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("X_Quorva.ini")));
  Start().close();
  EXPECT_EQ(programEnded, 1);
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_FALSE(IniExists());
}

TEST_F(MainWindowTest, OpensWithTheStoredLayoutWithinItsLimits) {
  const int screen = ScreenUnits();
  const struct {
    QByteArray pageHeight, dragBarYPos, fontSize;
    int height, paneTop, font;
  } cases[] = {
      {"5000", "1000", "7", 6800, 2000, 10},
      {"8000", "3000", "20", 8000, 3000, 20},
      {"8000", "9999", "12.6", 8000, 4365, 13},
      {QByteArray::number(screen + 3000), "3000", "abc", screen, 3000, 10},
      // Hand-edited numbers far beyond any integer take the nearest limit.
      {"1e300", "-1e300", "1e300", screen, 2000, 10},
      {"-1e300", "1e300", "-1e300", 6800, 4365, 10},
      {"-2147483648", "-2147483648", "-2147483648", 6800, 2000, 10},
  };
  for (const auto& c : cases) {
    WriteIni(Sections({"MILL"}) + Screen(c.pageHeight, c.dragBarYPos, c.fontSize));
    MainWindow& w = Start();
    ExpectLaidOut(c.height, c.paneTop);
    EXPECT_EQ(w.Harness().transmit->Buffer(14)->font().pointSizeF(), c.font);
    EXPECT_EQ(w.Harness().transmit->Queue(1)->font().pointSizeF(), c.font);
    EXPECT_EQ(w.Harness().transmit->Queue(0)->font().pointSizeF(), 9.75) << "until a save applies it";
    w.close();
    EXPECT_TRUE(ReadIni().endsWith("PAGEHEIGHT=" + QByteArray::number(c.height) +
                                   "\r\nDRAGBARYPOS=" + QByteArray::number(c.paneTop) +
                                   "\r\nFONTSIZE=" + QByteArray::number(c.font) + "\r\n\r\n"))
        << ReadIni().toStdString();
    window.reset();
  }
}

// A hand edit that spoils a section header loads no machines, and the next save would rewrite the
// file without them: at start the file is copied aside first and the operator told once.
TEST_F(MainWindowTest, AFileWithMachinesThatCannotBeReadIsCopiedAsideAtStart) {
  const QByteArray spoiled =
      "[MC1] \r\n" + Sections({"LATHE1", "MILL"}).mid(7) + Screen("7000", "3000", "12");
  WriteIni(spoiled);
  const QString copy = QDir(dir.path()).filePath(QStringLiteral("Quorva.ini.bad"));

  Start();

  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Quorva");
  EXPECT_EQ(dialogs.shown[0].icon, MessageIcon::Warning);
  EXPECT_EQ(dialogs.shown[0].text,
            "The settings file holds machines that could not be read (0 of 2 read). They will be "
            "missing when the settings are next saved; the file as it was is kept as \"" +
                QDir::toNativeSeparators(copy) + "\".");
  EXPECT_EQ(window->Harness().machines.MachineCount(), 0) << "the load rules are as they were";
  QFile kept(copy);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), spoiled);
  kept.close();

  // The save at exit writes what was loaded; the copy stays, and the next start is quiet.
  window->close();
  EXPECT_FALSE(ReadIni().contains("LATHE1"));
  window.reset();
  dialogs.shown.clear();
  Start();
  EXPECT_TRUE(dialogs.shown.empty());
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), spoiled);
}

TEST_F(MainWindowTest, AFileTheProgramWroteOrOneWithoutMachinesIsNeverCopied) {
  const struct {
    const char* name;
    QByteArray file;
  } cases[] = {
      {"no file", QByteArray()},
      {"an empty file", ""},
      {"only the layout", Screen("7000", "3000", "12")},
      {"written by the program", Sections({"A", "B", "C"}) + Screen("6800", "2000", "10")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file.isNull()) {
      RemoveIni();
    } else {
      WriteIni(c.file);
    }
    dialogs.shown.clear();
    Start();
    // Adding a machine and leaving write the file anew; the next start reads all of it.
    window->Harness().panel.AddMachine();
    window->close();
    window.reset();
    Start();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.bad*")}), QStringList());
    window.reset();
  }
}

#ifndef Q_OS_WIN

TEST_F(MainWindowTest, ACopyThatCannotBeWrittenIsReported) {
  const QByteArray spoiled = "[mc1]\r\nMCNAME=LATHE1\r\n";
  WriteIni(spoiled);
  {
    testing_support::FileSizeLimit limit(8);
    Start();
  }
  const QString copy = QDir::toNativeSeparators(QDir(dir.path()).filePath("Quorva.ini.bad"));
  ASSERT_EQ(dialogs.shown.size(), 1u);
  const QString text = dialogs.shown[0].text;
  EXPECT_TRUE(text.startsWith(
      "The settings file holds machines that could not be read (0 of 1 read). They will be "
      "missing when the settings are next saved, and a copy of the file could not be kept as \"" +
      copy + "\": "))
      << text.toStdString();
  EXPECT_FALSE(QFile::exists(copy));
}

#endif

TEST_F(MainWindowTest, ResizingKeepsTheWidthAndTheMinimumHeight) {
  WriteIni(Screen("8000", "3000", "10"));
  MainWindow& w = Start();

  // The operator drags the frame: the window's inside gets the rest.
  const int frame = w.frameGeometry().height() - w.height();
  w.resize(UnitsToPixels(5000), UnitsToPixels(9000) - frame);
  QCoreApplication::processEvents();
  ExpectLaidOut(9000, 3000);

  w.resize(UnitsToPixels(12000), UnitsToPixels(5000) - frame);
  QCoreApplication::processEvents();
  ExpectLaidOut(6800, 3000);

  w.showMinimized();
  QCoreApplication::processEvents();
  w.showNormal();
  QCoreApplication::processEvents();
  ExpectLaidOut(6800, 3000);
}

TEST_F(MainWindowTest, DraggingTheFileNameBoxMovesThePane) {
  WriteIni(Screen("6800", "2300", "10"));
  MainWindow& w = Start();
  FileNameBox* handle = w.Harness().transmit->FileName(0);

  // Released about 500 units above the box's top: the pane stops at its highest top.
  QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(40, 10));
  QTest::mouseMove(handle, QPoint(40, -34));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(40, -34));
  ExpectLaidOut(6800, 2000);
  EXPECT_EQ(w.Harness().layout.BufferHeight(), 6800 - 2300 - 935 + 300);
  EXPECT_EQ(handle->text(), "") << "the hint is gone once a file name box took the focus";
  EXPECT_FALSE(handle->hasFocus());
  EXPECT_TRUE(w.Harness().transmit->SendButton()->hasFocus());

  // A click without movement moves the pane down by the click's distance from the box's top.
  QTest::mouseClick(handle, Qt::LeftButton, {}, QPoint(40, 12));
  ExpectLaidOut(6800, 2000 + 12 * 15);
}

TEST_F(MainWindowTest, InputGuardFlushesTheSelectedMachinesPort) {
  WriteIni(Sections({"MILL"}));
  MainWindow& w = Start();
  w.Harness().panel.SelectMachine(1);
  ASSERT_TRUE(port.IsOpen());
  port.unread = 6001;
  clock.Advance(0.1);
  EXPECT_EQ(port.flushes, 1);
  port.unread = 6000;
  clock.Advance(0.3);
  EXPECT_EQ(port.flushes, 1);
}

// The logic names the use of the waiting panel; the pane decides where it stands for it, and so
// how much of it shows. A form changes the place only: showing and hiding stay the logic's.
TEST_F(MainWindowTest, TheWaitingPanelStandsWhereEachFormWantsIt) {
  MainWindow& w = Start();
  TransmitSide& side = w.Harness().transmitting;
  QWidget* panel = WaitingPanel();
  EXPECT_EQ(panel->geometry(), UnitsToPixels(4800, 1200, 1815, 495)) << "as laid out";
  const struct {
    const char* name;
    WaitingPanelForm form;
    QRect units;
    bool coversSend;
  } cases[] = {
      {"start signal", WaitingPanelForm::kStartSignal, {4680, 0, 1935, 975}, true},
      {"explained", WaitingPanelForm::kExplained, {1800, 0, 4935, 2535}, true},
      {"indicator", WaitingPanelForm::kIndicator, {4680, 1320, 1935, 495}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    side.SetWaitingPanelForm(c.form);
    EXPECT_FALSE(side.WaitingPanel().IsVisible());
    EXPECT_EQ(panel->geometry(),
              UnitsToPixels(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
    side.WaitingPanel().Show();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(side.WaitPanelShown());
    EXPECT_EQ(WaitingPanelCovers(w.Harness().transmit->SendButton()), c.coversSend);
    side.WaitingPanel().Hide();
    EXPECT_FALSE(side.WaitPanelShown());
  }
}

TEST_F(MainWindowTest, TheWaitingPanelsButtonsAnswerTheWait) {
  TransmitSide& side = Start().Harness().transmitting;
  side.SetWaitingPanelForm(WaitingPanelForm::kStartSignal);
  side.WaitingPanel().Show();
  ClickOnWaitingPanel("Command2");  // "?"
  EXPECT_EQ(WaitingPanel()->geometry(), UnitsToPixels(1800, 0, 4935, 2535))
      << "the explanation and Cancel show";
  EXPECT_TRUE(WaitingPanel()->isVisible());
  ClickOnWaitingPanel("Command3");  // "Cancel"
  EXPECT_TRUE(side.RepeatCancel().IsDown());
  ClickOnWaitingPanel("Command1");  // "Don't wait"
  EXPECT_FALSE(side.WaitPanelShown());
  EXPECT_EQ(WaitingPanel()->geometry(), UnitsToPixels(1800, 0, 4935, 2535))
      << "hidden where it stood";
}

}  // namespace
}  // namespace quorva
