#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "shell/MainWindow.h"
#include "sim/SimHub.h"
#include "sim/SimSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/SimulatedMainWindowTest.h"
#include "support/ScriptedDialogs.h"

namespace quorva {
namespace {

constexpr char kProgram[] = "%\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n";

// What the control receives for kProgram from a STANDARD machine without block space.
QByteArray SentProgram() {
  return QByteArray(50, '\0') + "%\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n\r\n" + QByteArray(50, '\0');
}

// A Send that waits for the control's start signal and repeats, on the real main window in
// virtual time: machine 1 (flow "Xon/Xoff - (Wait Xon)") on COM1 with a control at 9600 7E1,
// machine 2 beside it, and in machine 1's queue the program to send and a binary file.
class SendLocksTest : public SimulatedMainWindowTest {
 protected:
  SendLocksTest() : SimulatedMainWindowTest("9600 7E1") {}

  int programEnded = 0;
  double programEndedAt = 0;

  void SetUp() override {
    MachineRecord mill = MainWindowHarness::Machine("MILL");
    mill[Field::MCFLOW] = "3";
    mill[Field::MCDRATE] = "9600";
    MachineRecord lathe = MainWindowHarness::Machine("LATHE");
    lathe[Field::MCPORT] = "2";
    QFile ini(QDir(dir.path()).filePath("Quorva.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(MainWindowHarness::Section(1, mill) + MainWindowHarness::Section(2, lathe) +
              MainWindowHarness::Screen("6800", "2000", "10"));
    ini.close();
    WriteFile("A.NC", kProgram);
    WriteFile("B.BIN", QByteArray("\x01\x02\xC8\xFF\x00\x10", 6));

    OpenWindow([this] {
      ++programEnded;
      programEndedAt = clock.Now();
    });

    QTest::mouseClick(Icons()->Icon(1), Qt::LeftButton);
    ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
    Icons()->filesDropped(1, {Path("A.NC"), Path("B.BIN")});
    Pane()->Queue(1)->setCurrentRow(0);
    ASSERT_EQ(Buffer(), kProgram);
  }
  void WriteFile(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  MachineIconArea* Icons() const { return window->Harness().upper->IconArea(); }
  TransmitPane* Pane() const { return window->Harness().transmit; }
  QString Buffer() const { return window->Harness().programs.Program(1).Text(); }
  void Click(QWidget* widget) const { QTest::mouseClick(widget, Qt::LeftButton); }
  // Lets time pass as the idle program does.
  void RunFor(int ms) {
    for (int i = 0; i < ms; ++i) clock.Idle();
  }

  // Every command that a running transfer refuses, tried now; each must change nothing and show
  // nothing.
  void TryEveryRefusedCommand(const char* when) {
    SCOPED_TRACE(when);
    int modals = 0;
    const auto closeAnyModal = [&modals] {
      if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++modals;
        modal->reject();
      }
    };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, closeAnyModal);
    watch.start(0);
    const std::size_t shownBefore = dialogs.shown.size();
    const struct {
      const char* command;
      std::function<void()> attempt;
    } commands[] = {
        {"a click on the queued binary file", [&] { Pane()->Queue(1)->setCurrentRow(1); }},
        {"Clear", [&] { Click(window->Harness().tools->Picture(2)); }},
        {"Setup", [&] { Click(window->Harness().tools->Picture(4)); }},
        {"Menu", [&] { Click(window->Harness().tools->Picture(7)); }},
        {"Receive", [&] { Click(window->Harness().tools->Picture(3)); }},
        {"Editor", [&] { Click(window->Harness().tools->Picture(1)); }},
        {"Exit", [&] { Click(window->Harness().tools->Picture(0)); }},
        {"the machine menu",
         [&] {
           QTest::mouseRelease(Icons()->Icon(1), Qt::RightButton, {}, QPoint(7, 5));
           QTest::mouseClick(Icons()->Icon(1), Qt::RightButton, {}, QPoint(7, 5));
         }},
        {"selecting the other machine", [&] { Click(Icons()->Icon(2)); }},
        {"Add Machine", [&] { QTest::mouseDClick(Icons()->AddMachineIcon(), Qt::LeftButton); }},
    };
    for (const auto& c : commands) {
      SCOPED_TRACE(c.command);
      c.attempt();
      QCoreApplication::processEvents();
      EXPECT_EQ(Buffer(), kProgram);
      EXPECT_EQ(window->Harness().machines.CurrentMachine(), 1);
      EXPECT_EQ(window->Harness().machines.MachineCount(), 2);
      EXPECT_FALSE(window->Harness().menu->IsOpen());
      EXPECT_EQ(modals, 0);
      EXPECT_EQ(dialogs.shown.size(), shownBefore);
      EXPECT_EQ(programEnded, 0);
      EXPECT_TRUE(port.IsOpen());
    }
  }
};

TEST_F(SendLocksTest, TheWaitForTheStartSignalAndTheRepeatGapRefuseWhatATransferRefuses) {
  enum class Phase { kWaiting, kSending, kRepeatGap, kDone } phase = Phase::kWaiting;
  auto script = clock.CreateTicker(10, [&] {
    QWidget* waiting = Pane()->WaitingPanel();
    QWidget* repeat = Pane()->RepeatPanel();
    if (phase == Phase::kWaiting && waiting->isVisible()) {
      TryEveryRefusedCommand("during the wait for the start signal");
      phase = Phase::kSending;
      cnc.ClearReceived();
      cnc.Send("\x11");
    } else if (phase == Phase::kSending && repeat->isVisible() &&
               !Pane()->StopButton()->isVisible()) {
      phase = Phase::kRepeatGap;
    } else if (phase == Phase::kRepeatGap) {
      TryEveryRefusedCommand("in the gap before a repeat");
      Click(repeat->findChild<QPushButton*>("Check1"));
      phase = Phase::kDone;
    }
  });
  script->SetEnabled(true);
  Click(Pane()->SendButton());

  EXPECT_EQ(phase, Phase::kDone);
  EXPECT_EQ(cnc.ReceivedBytes(), SentProgram()) << "the program chosen, as text, once";
  EXPECT_EQ(Buffer(), kProgram);
  // Once the Send has ended, the commands work again.
  Pane()->Queue(1)->setCurrentRow(0);
  Pane()->Queue(1)->setCurrentRow(1);
  EXPECT_TRUE(Buffer().startsWith(u'\t')) << "the binary file's listing";
}

// Stop stands where Send is: a click that lands there just after a transfer ended is a late
// click on Stop, and starts nothing.
TEST_F(SendLocksTest, ALateClickOnStopStartsNoSecondTransfer) {
  MachineRecord& mill = window->Harness().machines.Machine(1);
  mill[Field::MCFLOW] = "1";
  cnc.ClearReceived();
  Click(Pane()->SendButton());
  EXPECT_EQ(cnc.ReceivedBytes(), SentProgram());

  cnc.ClearReceived();
  RunFor(200);
  QWidget* send = Pane()->SendButton();
  Click(send);
  RunFor(100);
  QTest::mousePress(send, Qt::LeftButton);
  RunFor(1000);
  QTest::mouseRelease(send, Qt::LeftButton);
  RunFor(500);
  EXPECT_TRUE(cnc.ReceivedBytes().isEmpty())
      << "a click 0.2 s after the end, and a press 0.3 s after it released a second later, start "
         "nothing";

  RunFor(1000);
  Click(send);
  EXPECT_EQ(cnc.ReceivedBytes(), SentProgram()) << "a click later on is a new Send";
}

// A character pasted into the buffer that the line cannot carry: the Send names it and sends
// nothing, rather than sending "?" in its place.
TEST_F(SendLocksTest, APastedCharacterTheLineCannotCarryIsRefusedByName) {
  window->Harness().machines.Machine(1)[Field::MCFLOW] = "1";
  QPlainTextEdit* buffer = Pane()->Buffer(1);
  ASSERT_FALSE(buffer->isReadOnly());
  buffer->setFocus();
  buffer->moveCursor(QTextCursor::End);
  QGuiApplication::clipboard()->setText(QString::fromUtf8("N30 X5 \u2014 ok\r\n"));
  QTest::keyClick(buffer, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(Buffer().contains(QChar(0x2014)));

  cnc.ClearReceived();
  Click(Pane()->SendButton());
  RunFor(500);
  EXPECT_TRUE(cnc.ReceivedBytes().isEmpty());
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_EQ(dialogs.shown.back().title, "Can't send");
  EXPECT_TRUE(dialogs.shown.back().text.startsWith(
      QString::fromUtf8("Line 5 of the program holds the character \"\u2014\" (U+2014)")))
      << dialogs.shown.back().text.toStdString();
}

// The window's close box ends the program at once wherever it is pressed, also while the program
// waits and lets window events run meanwhile. Each case starts such a wait; a close request
// arrives as the window system delivers it, once the wait has begun, and must have ended the
// program before the wait is over.
TEST_F(SendLocksTest, ACloseRequestDuringAnyWaitEndsTheProgramAtOnce) {
  window->Harness().machines.Machine(1)[Field::MCFLOW] = "3";
  QPlainTextEdit* attention = window->Harness().upper->DescriptionBox();
  bool returned = false;
  // Shown in the window, whether the window itself is (a close hides it).
  const auto Shown = [this](QWidget* widget) { return widget->isVisibleTo(window.get()); };
  const struct {
    const char* wait;
    std::function<void()> start;    // begins the wait and returns when the command ends
    std::function<bool()> waiting;  // the wait is on
  } cases[] = {
      {"the loaded-file notice", [&] { Pane()->Queue(1)->setCurrentRow(1); },
       [&] { return Shown(Pane()->PreparingNotice()); }},
      {"the port failure display's blink", [&] { Click(Icons()->Icon(2)); },
       [&] {
         return !returned && attention->toPlainText().startsWith(QStringLiteral("ATTENTION"));
       }},
      {"the wait for the start signal", [&] { Click(Pane()->SendButton()); },
       [&] { return Shown(Pane()->WaitingPanel()); }},
      {"a running transfer",
       [&] {
         cnc.Send("\x11");
         Click(Pane()->SendButton());
       },
       [&] { return Shown(Pane()->StopButton()); }},
      {"the gap before a repeat",
       [&] {
         cnc.Send("\x11");
         Click(Pane()->SendButton());
       },
       [&] { return Shown(Pane()->RepeatPanel()) && !Shown(Pane()->StopButton()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wait);
    programEnded = 0;
    returned = false;
    bool posted = false;
    bool checked = false;
    double postedAt = 0;
    auto script = clock.CreateTicker(5, [&] {
      if (checked) {
        // Winds down what would otherwise wait or repeat for ever.
        if (Shown(Pane()->WaitingPanel())) {
          Click(Pane()->WaitingPanel()->findChild<QPushButton*>("Command3"));
        } else if (Shown(Pane()->RepeatPanel()) && !Shown(Pane()->StopButton())) {
          Click(Pane()->RepeatPanel()->findChild<QPushButton*>("Check1"));
        }
        return;
      }
      if (!posted && c.waiting()) {
        posted = true;
        postedAt = clock.Now();
        QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
      } else if (posted) {
        checked = true;
        EXPECT_EQ(programEnded, 1);
        EXPECT_LT(programEndedAt - postedAt, 0.006);
        EXPECT_TRUE(c.waiting()) << "the wait was still on when the program ended";
      }
    });
    script->SetEnabled(true);
    c.start();
    returned = true;
    script->SetEnabled(false);
    EXPECT_TRUE(checked) << "the wait was never seen";
    // In the program the close has ended everything; here the window opens again for the next.
    window->show();
    if (window->Harness().machines.CurrentMachine() != 1) Click(Icons()->Icon(1));
    RunFor(1100);
  }
}

}  // namespace
}  // namespace quorva
