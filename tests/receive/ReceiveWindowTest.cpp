/*
 * Drives the real editor window with simulated clicks and keys, wired to the receive editor, the
 * receiver and the port scanner over fake serial ports. A click becomes a signal of the window,
 * which the editor or the scanner handles, and the result is read from the window, the recorded
 * dialogs or a counter. Received data takes the other way, from the port's chunks through the
 * receiver into the text area. Tests that need an open window go through ShowAnd, whose action
 * runs inside the window's modal loop and has to close the window before ShowAnd can return.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <array>
#include <deque>
#include <functional>

#include "common/LayoutUnits.h"
#include "portscan/PortScanner.h"
#include "portscan/ScanSide.h"
#include "receive/ReceiveEditor.h"
#include "receive/ReceiveEditorWindow.h"
#include "receive/Receiver.h"
#include "support/FakeSerialPort.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva {
namespace {

using testing_support::MemoryTransmitView;
using testing_support::RecordingDialogs;

// A machine's port that hands out the chunks a CNC punched, one per read.
class PunchedPort : public FakeSerialPort {
 public:
  std::deque<QByteArray> chunks;

  // Gives out the front chunk whole, whatever its length, so the program is split exactly where
  // the test split it. Once the deque is empty a read returns 0 and leaves the text empty, which
  // looks like a quiet line.
  int ReadInput(QByteArray& text) override {
    RequireOpen();
    text.clear();
    if (chunks.empty()) return 0;
    text = chunks.front();
    chunks.pop_front();
    return static_cast<int>(text.size());
  }
};

// Satisfies PortControl, which needs somewhere to report port failures. The reports are dropped,
// and ShowsMachine says yes for whatever number it is asked about.
struct NoPortMarks : PortFailureView {
  void SetBadPortMarker(int, bool) override {}
  bool ShowsMachine(int) const override { return true; }
  void ShowPortAttention(const QString&, const QString&) override {}
};

// The window with the receive side of the program wired to it, as the main window wires it.
class ReceiveWindowTest : public testing::Test {
 protected:
  // The connections are made in the body because the window, the editor and the scanner are
  // members declared further down, and all of them are built by the time it runs.
  ReceiveWindowTest() {
    window.ConnectCommands(editor);
    ScanSide::ConnectCommands(window, scanner);
  }

  // The record is filled in before ConfigurePort, which sets up the port from it. The table and
  // the editor each keep their own current machine, so both are told.
  void SelectMachine() {
    MachineRecord& machine = machines.Machine(1);
    machine = MachineRecord::NewMachine();
    machine[Field::MCNAME] = QStringLiteral("LATHE 2");
    machine[Field::MCCRLF] = QStringLiteral("OFF");
    machines.SetMachineCount(1);
    machines.SetCurrentMachine(1);
    editor.SetMachine(1);
    control.ConfigurePort(1);
  }

  // Shows the window (by default as the toolbar's Editor entry does) and runs action in it.
  void ShowAnd(const std::function<void()>& action, const std::function<void()>& show = {}) {
    // Queued before the window opens, because the call that opens it does not return until the
    // window closes. The timer fires once the modal loop starts to handle events.
    QTimer::singleShot(0, &window, action);
    // Turns a window left open into a failed test after ten seconds, where the run would otherwise
    // hang. As a local it is gone when ShowAnd returns and cannot close a later showing.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &window, [this] {
      ADD_FAILURE() << "the window was not closed";
      window.Close();
    });
    guard.start(10000);
    // A receive opens the window itself, so those tests pass StartReceive here in place of
    // ShowModal.
    if (show) {
      show();
    } else {
      window.ShowModal();
    }
  }

  // Finds a widget at any depth by its object name. The type takes part in the search, so a widget
  // of another class counts as not found.
  template <typename W = QWidget>
  W* Child(const char* name) {
    auto* child = window.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }

  PictureBox* Picture(const char* name) { return Child<PictureBox>(name); }
  // Hands the event to the named widget itself, without asking which widget lies under the
  // pointer. ClickThroughWindow is the one to use where that matters.
  void Click(const char* name) { QTest::mouseClick(Child(name), Qt::LeftButton); }

  // A real click on the window at a control, found as the window system would find it.
  void ClickThroughWindow(const char* name) {
    // The centre of the control is translated into window coordinates and the click goes to the
    // native window, so Qt picks the receiver. A control that lets the mouse through is therefore
    // not hit, as for the operator. The window must have been shown, since windowHandle is null
    // before a native window exists.
    QWidget* control = Child(name);
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      control->mapTo(&window, control->rect().center()));
  }

  // The order of the members from here on matters: control refers to port, machines and marks, the
  // receiver to control and window, and the editor and the scanner to those before them. Members
  // are built in this order and destroyed in reverse.
  QTemporaryDir folder;
  MachineTable machines;
  PunchedPort port;
  std::array<FakeSerialPort, 6> scanPorts;
  NoPortMarks marks;
  PortControl control{port, machines, marks};
  MachinePrograms programs;
  RecordingDialogs dialogs;
  bool scanMode = false;  // as a port scan leaves it
  // Goes up each time the editor has the receive timer stopped, which lets a test check that a
  // closing does it exactly once.
  int timerStops = 0;
  QStringList infos;
  ReceiveEditorWindow window;
  Receiver receiver{port, machines, control, window};
  // The callbacks stand in this order: is a scan on, save the settings (nothing here), stop the
  // receive timer, was data discarded, forget that it was.
  ReceiveEditor editor{window,
                       machines,
                       control,
                       programs,
                       dialogs,
                       folder.path(),
                       {[this] { return scanMode; }, [] {},
                        [this] {
                          ++timerStops;
                          receiver.ReceiveTimer().SetEnabled(false);
                        },
                        [this] { return receiver.DataDiscarded(); },
                        [this] { receiver.ForgetDiscardedData(); }}};
  // The third callback collects the scanner's information texts in infos, so Help can be checked
  // without a message box.
  PortScanner scanner{
      port,
      {&scanPorts[0], &scanPorts[1], &scanPorts[2], &scanPorts[3], &scanPorts[4], &scanPorts[5]},
      machines,
      control,
      receiver,
      window,
      dialogs,
      {{}, {}, [this](const QString& text) { infos << text; }}};
};

TEST_F(ReceiveWindowTest, LaidOutAsMade) {
  EXPECT_EQ(window.objectName(), "rxedit");
  EXPECT_EQ(window.windowTitle(), "Editor");
  // Equal minimum and maximum sizes keep the operator from resizing the window, so the fixed
  // positions below hold.
  EXPECT_EQ(window.minimumSize(), QSize(UnitsToPixels(8535), UnitsToPixels(7590)));
  EXPECT_EQ(window.maximumSize(), window.minimumSize());
  EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(window.Width(), 8535);

  // Positions within the parent: the toolbar strip, the window, the auto-scan panel.
  const struct {
    const char* name;
    QRect units;
  } places[] = {
      {"Picture1", {70, 0, 8450, 375}},         {"bar(0)", {60, 60, 240, 240}},
      {"bar(6)", {840, 50, 270, 270}},          {"bar(1)", {1320, 45, 270, 270}},
      {"bar(2)", {1800, 45, 270, 270}},         {"bar(3)", {8160, 45, 270, 270}},
      {"Label3", {120, 405, 735, 255}},         {"txtFName", {960, 420, 7575, 255}},
      {"Image1", {50, 750, 2415, 2175}},        {"Text2", {240, 3000, 1815, 375}},
      {"frmAutoInf", {120, 3360, 2175, 3975}},  {"Frame2", {2400, 960, 50, 6255}},
      {"txtFile", {2520, 840, 5895, 6495}},     {"scrlbar(1)", {8520, 7440, 8895, 300}},
      {"scrlbar(2)", {0, 7440, 8535, 300}},     {"Frame1", {3600, 1440, 3855, 3375}},
      {"Frame3", {2880, 3120, 4095, 3615}},     {"cmdHelp", {120, 1080, 1935, 375}},
      {"chkCTSOK", {120, 1560, 1935, 255}},     {"chkSpeedOK", {120, 1920, 1935, 255}},
      {"chkDBitsOK", {120, 2280, 1935, 255}},   {"chkParityOK", {120, 2640, 1935, 255}},
      {"chkSBitsOK", {120, 3000, 1935, 255}},   {"txtAutoFlow", {120, 3000, 1935, 285}},
      {"txtAutoPortNo", {120, 3300, 375, 285}}, {"txtAutoParas", {480, 3300, 1560, 285}},
      {"cmdSaveParas", {120, 3600, 1935, 375}},
  };
  // Qt's geometry() is relative to the parent, like the table. The last row, for example, ends at
  // 3600 + 375 = 3975 units, exactly the height of frmAutoInf, the panel it sits in.
  for (const auto& [name, units] : places) {
    EXPECT_EQ(Child(name)->geometry(),
              UnitsToPixels(units.x(), units.y(), units.width(), units.height()))
        << name;
  }
  EXPECT_EQ(Child("Label2")->pos(), UnitsToPixels(7440, 90));

  const struct {
    const char* name;
    const char* text;
  } texts[] = {
      {"Label5", "Exit"},
      {"Label2", "Enqueue"},
      {"Label3", "Address"},
      {"Label1", "Auto Scan"},
      {"Label4", "See [help] for further information on using Auto scan"},
      {"cmdHelp", "Help"},
      {"chkCTSOK", "Hardware CTS/RTS"},
      {"chkSpeedOK", "Data Rate/Speed"},
      {"chkDBitsOK", "Word Length"},
      {"chkParityOK", "Parity"},
      {"chkSBitsOK", "Start/Stop Bits"},
      {"txtAutoPortNo", "0"},
      {"cmdSaveParas", "Save Parameters"},
      {"Label6", "Attention !!"},
      {"Command1", "OK"},
      {"Command2", "OK"},
  };
  for (const auto& [name, text] : texts) {
    // Reading the text as a Qt property lets one loop serve labels, buttons and line edits, which
    // share no base class with a text() method.
    EXPECT_EQ(Child(name)->property("text").toString(), QString::fromLatin1(text)) << name;
  }
  for (const char* hidden : {"scrlbar(1)", "scrlbar(2)", "Frame1", "Frame3"}) {
    // Looks at the widget's own hidden state. With isVisible the check would prove nothing, as it
    // is false for any child of a window that has not been shown.
    EXPECT_TRUE(Child(hidden)->isHidden()) << hidden;
  }
  EXPECT_TRUE(Child<QLineEdit>("txtFName")->isReadOnly());
  EXPECT_TRUE(Child<QLineEdit>("txtAutoParas")->isReadOnly());
  EXPECT_TRUE(Child<QLineEdit>("Text2")->font().bold());
}

// The texts are compared character for character, including the spaces before the line breaks and
// the CR LF pairs, so a changed wording or wrapping fails here.
TEST_F(ReceiveWindowTest, NotesSayExactlyThis) {
  EXPECT_EQ(window.OverflowNoteText(),
            "Data arrived too fast and flow control was not able \r\n"
            "to prevent a buffer over flow from occuring.\r\n"
            "\r\n"
            "To protect system memory some incoming CNC \r\n"
            "data may have been discarded and you should \r\n"
            "check the received data carefully before saving or \r\n"
            "using it.\r\n"
            "\r\n"
            "To prevent data/buffer overflow in future you \r\n"
            "should implement X-On/X-off or RTS/CTS flow \r\n"
            "control especially when using high data rates.\r\n");
  EXPECT_EQ(window.ScanNoteText(),
            "Some data was discarded to prevent a buffer \r\n"
            "overflow.\r\n"
            "\r\n"
            "During port scan it is quite normal for data to be \r\n"
            "missing/discarded.\r\n"
            "\r\n"
            "Port scan is successful when readable CNC program \r\n"
            "code appears in the window. The data in the window \r\n"
            "is only a sample of received/scanned data allowing \r\n"
            "you to see what's happening. It doesn't matter if the \r\n"
            "program is complete or if parts are missing.\r\n");

  const QFont heading = Child("Label6")->font();
  EXPECT_TRUE(heading.bold());
  EXPECT_TRUE(heading.underline());
  EXPECT_EQ(Child("Label6")->palette().color(QPalette::WindowText), QColor(Qt::red));

  // Each note has its own button, Command1 for the overflow note and Command2 for the scan note,
  // and a click has to take away the note it belongs to.
  for (const auto& [note, ok] :
       {std::pair{&window.OverflowNote(), "Command1"}, std::pair{&window.ScanNote(), "Command2"}}) {
    note->Show();
    Click(ok);
    EXPECT_FALSE(note->IsVisible()) << ok;
  }
}

TEST_F(ReceiveWindowTest, ToolbarPicturesAndCaptionsGiveTheirCommands) {
  using Signal = void (ReceiveEditorWindow::*)();
  // A null caption marks a picture that stands alone. Where there is a caption, it must act as a
  // second handle for the same picture and command.
  const struct {
    const char* picture;
    const char* caption;
    const char* toolTip;
    Signal command;
  } commands[] = {
      {"bar(0)", "Label5", "", &ReceiveEditorWindow::exitRequested},
      {"bar(6)", nullptr, "Clear the window", &ReceiveEditorWindow::clearRequested},
      {"bar(1)", nullptr, "Open a file for editiing", &ReceiveEditorWindow::openRequested},
      {"bar(2)", nullptr, "Save the data as a file", &ReceiveEditorWindow::saveRequested},
      {"bar(3)", "Label2", "Copy to Transmit Buffer", &ReceiveEditorWindow::enqueueRequested},
  };
  window.show();
  for (const auto& [picture, caption, toolTip, command] : commands) {
    SCOPED_TRACE(picture);
    QSignalSpy given(&window, command);
    PictureBox* box = Picture(picture);
    EXPECT_EQ(box->toolTip(), QString::fromLatin1(toolTip));

    // Pressed look: a border while the button is down, on the picture or on its caption.
    QWidget* pressedOn = caption != nullptr ? Child(caption) : box;
    // Press and release are sent separately because the border exists only between them. A caption
    // is pressed first where there is one, yet the border is looked for on the picture.
    QTest::mousePress(pressedOn, Qt::LeftButton);
    EXPECT_TRUE(box->HasBorder());
    QTest::mouseRelease(pressedOn, Qt::LeftButton);
    EXPECT_FALSE(box->HasBorder());
    EXPECT_EQ(given.count(), 1);
    // The caption gave the first signal, so a click on the picture itself must raise the count to
    // two, which shows that both ways work.
    if (caption != nullptr) {
      Click(picture);
      EXPECT_EQ(given.count(), 2);
    }
  }
  EXPECT_EQ(Child("Label2")->toolTip(), "Copy to Transmit Buffer");
  window.hide();
}

// In this window a double-click on a caption is two clicks on its picture, and the picture looks
// pressed while the button is down the second time too.
TEST_F(ReceiveWindowTest, ADoubleClickOnACaptionIsTwoClicksOnItsPicture) {
  window.show();
  QSignalSpy given(&window, &ReceiveEditorWindow::enqueueRequested);
  QWidget* caption = Child("Label2");
  QTest::mouseClick(caption, Qt::LeftButton);
  // For a widget, Qt's test call sends just the double-click event, in place of the second press,
  // and no release. The button therefore counts as still down at the next check, and the release
  // after it completes the second click.
  QTest::mouseDClick(caption, Qt::LeftButton);
  EXPECT_TRUE(Picture("bar(3)")->HasBorder());
  QTest::mouseRelease(caption, Qt::LeftButton);
  EXPECT_FALSE(Picture("bar(3)")->HasBorder());
  EXPECT_EQ(given.count(), 2);
  window.hide();
}

TEST_F(ReceiveWindowTest, OpensInTheFormOfAReceiveOrAScan) {
  // The round without a machine has to come first, because SelectMachine is not undone within the
  // test.
  for (const bool machine : {false, true}) {
    if (machine) SelectMachine();
    for (const bool scanning : {false, true}) {
      SCOPED_TRACE(testing::Message() << "scan " << scanning << ", machine " << machine);
      scanMode = scanning;
      // The checks run inside the showing because isVisible is true for a child only while its
      // window is on screen, and because the form is chosen each time the window opens.
      ShowAnd([&] {
        EXPECT_EQ(Child("frmAutoInf")->isVisible(), scanning);
        EXPECT_EQ(Child("Label3")->isEnabled(), !scanning);
        EXPECT_EQ(Child("txtFName")->isEnabled(), !scanning);
        // The background is compared with white and that result with the form: the address box
        // must be white for a receive and must be some other colour for a scan.
        EXPECT_EQ(Child("txtFName")->palette().color(QPalette::Base) == QColor(Qt::white),
                  !scanning);
        EXPECT_EQ(window.MachineName().Text(), machine ? "LATHE 2" : "No Current MC");
        EXPECT_FALSE(window.OverflowNote().IsVisible());
        EXPECT_FALSE(window.ScanNote().IsVisible());
        Click("bar(0)");
      });
    }
  }
}

TEST_F(ReceiveWindowTest, EveryWayOfClosingEndsTheShowing) {
  // Needed for the last way in the table: without a machine Enqueue refuses and leaves the window
  // open.
  SelectMachine();
  const struct {
    const char* name;
    std::function<void()> close;
  } ways[] = {
      {"Exit", [this] { Click("bar(0)"); }},
      {"Exit caption", [this] { Click("Label5"); }},
      {"close box", [this] { window.close(); }},
      {"Enqueue", [this] { Click("bar(3)"); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    // A new spy starts at zero in each round, while timerStops keeps counting over the rounds and
    // is therefore compared with its value before the showing.
    QSignalSpy closed(&window, &ReceiveEditorWindow::closed);
    const int stopsBefore = timerStops;
    ShowAnd([&] {
      EXPECT_TRUE(window.IsShown());
      // Escape must not throw away a program still arriving.
      QTest::keyClick(&window, Qt::Key_Escape);
      EXPECT_TRUE(window.IsShown());
      way.close();
      EXPECT_FALSE(window.IsShown());
    });
    EXPECT_FALSE(window.IsShown());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(timerStops, stopsBefore + 1);
  }
  // Shows that the Enqueue click reached the program buffer as well as closing the window. The
  // file name box was empty, so the path is the stand-by text.
  EXPECT_EQ(programs.Program(1).FilePath(), "Unknown File/Data");
}

TEST_F(ReceiveWindowTest, CommandsReachTheLogic) {
  // Puts the window in its scan form, whose panel holds the Help and Save Parameters buttons
  // clicked further down.
  scanMode = true;
  ShowAnd([&] {
    // Filled in while the window is open, since opening it empties the text area.
    window.TextArea().SetText(QStringLiteral("N10 G0\r\n"));
    window.FileNameBox().SetText(QStringLiteral("/cnc/PART1"));
    Click("bar(6)");
    EXPECT_EQ(window.TextArea().Text(), "");
    EXPECT_EQ(window.FileNameBox().Text(), "");

    // Save opens its dialog only when there is a text, so the one entry in saveFolders also shows
    // that the cancelled Open before it left this text alone.
    window.TextArea().SetText(QStringLiteral("N10 G0\r\n"));
    Click("bar(1)");  // the file dialogs are cancelled
    Click("bar(2)");
    EXPECT_EQ(dialogs.openFolders.size(), 1);
    EXPECT_EQ(dialogs.saveFolders.size(), 1);

    Click("cmdHelp");
    EXPECT_EQ(infos, QStringList{PortScanner::HelpText()});
    Click("cmdSaveParas");
    Click("bar(3)");  // no machine: the window stays open
    EXPECT_TRUE(window.IsShown());
    Click("bar(0)");
  });
  // Save Parameters without a finished scan gives the first message and Enqueue without a machine
  // the second. Help added nothing here, as its text went to infos.
  ASSERT_EQ(dialogs.shown.size(), 2u);
  EXPECT_EQ(dialogs.shown[0].title, "Detection not completed");
  EXPECT_EQ(dialogs.shown[1].title, "No Current MC");
}

TEST_F(ReceiveWindowTest, OperatorCannotTickTheScanResults) {
  scanMode = true;
  ShowAnd([&] {
    for (const char* box : {"chkCTSOK", "chkSpeedOK", "chkDBitsOK", "chkParityOK"}) {
      // Goes through the window and not straight to the box, because the question is whether a
      // click at that place on the screen can reach it.
      ClickThroughWindow(box);
      EXPECT_FALSE(Child<QAbstractButton>(box)->isChecked()) << box;
    }
    // The counter-check: the program itself can still tick a box, so the unticked boxes above show
    // that clicks are ignored and not that the boxes are stuck.
    window.ParityDetected().SetDown(true);
    EXPECT_TRUE(Child<QAbstractButton>("chkParityOK")->isChecked());
    Click("bar(0)");
  });
}

TEST_F(ReceiveWindowTest, EachShowingStartsAsTheWindowWasMade) {
  scanMode = true;
  ShowAnd([&] {
    // The first showing changes the scan results, the note and the moving band, and the second
    // checks that nothing of them is carried over although the window object is the same.
    window.FlowDetected().SetDown(true);
    window.FlowResult().SetText(QStringLiteral("unknown"));
    window.ScanPortNumber().SetText(QStringLiteral("2"));
    window.ScanSetting().SetText(QStringLiteral("4800,e,7,1"));
    window.ScanNote().Show();
    window.SetBandVisible(true);
    window.SetBandLeft(1, 300);
    Click("bar(0)");
  });
  ShowAnd([&] {
    EXPECT_FALSE(window.FlowDetected().IsDown());
    EXPECT_EQ(window.FlowResult().Text(), "");
    EXPECT_EQ(window.ScanPortNumber().Text(), "0");
    EXPECT_EQ(window.ScanSetting().Text(), "");
    EXPECT_FALSE(window.ScanNote().IsVisible());
    EXPECT_TRUE(Child("scrlbar(1)")->isHidden());
    // The band was moved to 300. Its left edge as made is 8520, the value scrlbar(1) has in the
    // layout table, and opening the window again has to put it back there.
    EXPECT_EQ(window.BandLeft(1), 8520);
    Click("bar(0)");
  });
}

// Polls while the window is open, as the operator watches it.
void WhileOpen(QObject* context, const std::function<bool()>& step) {
  // The timer belongs to context and calls step every 5 ms until it returns true. It is removed
  // with deleteLater because that happens inside its own signal. The step is copied into the
  // connection, but what it captured by reference must outlive the polling, so the tests keep
  // those variables outside ShowAnd.
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, context, [poll, step] {
    if (step()) poll->deleteLater();
  });
  poll->start(5);
}

TEST_F(ReceiveWindowTest, ReceivedProgramArrivesByteForByte) {
  SelectMachine();
  // Mixes CR LF, LF alone and CR alone, so a receive that evened out line ends would change the
  // text.
  const QByteArray program = "%\r\nO1000\r\nN10 G0 X1.5\nN20 Y2\rN30 M30\r\n%";
  // The 39 bytes are cut into 11, 14 and 14. The first cut falls between the N and the 10 of N10,
  // the second right after N20, so neither is at a line end and the parts have to be joined
  // without loss or addition.
  port.chunks = {program.left(11), program.mid(11, 14), program.mid(25)};
  QString arrived;
  ShowAnd(
      [&] {
        WhileOpen(&window, [&] {
          if (window.TextArea().Text().size() < program.size()) return false;
          // Copied before the click on Exit, because closing empties the text area.
          arrived = window.TextArea().Text();
          Click("bar(0)");
          return true;
        });
      },
      [&] { receiver.StartReceive(1); });
  EXPECT_EQ(arrived, QString::fromLatin1(program));
}

TEST_F(ReceiveWindowTest, ClosingBetweenTwoCharactersEndsTheReceive) {
  SelectMachine();
  QByteArray program;
  // Long enough that the close lands in the middle of it, however fast the machine.
  for (int n = 1; n <= 40000; ++n) program += "N" + QByteArray::number(n * 10) + " G1 X5\r\n";
  // About 589 KB in a single chunk. The port has then handed over everything in one read, so the
  // close has to stop the receiver inside the chunk and not merely before its next read.
  port.chunks = {program};
  QString shownAtClose;
  int lateChanges = 0;
  QMetaObject::Connection watch;
  ShowAnd(
      [&] {
        WhileOpen(&window, [&] {
          shownAtClose = window.TextArea().Text();
          // Waits for the first characters, so that the close falls after the receive has begun to
          // write into the window.
          if (shownAtClose.isEmpty()) return false;
          Click("bar(0)");
          // The rest of the chunk must not reach the closed window (it is emptied on the way out).
          watch = QObject::connect(window.Text().Widget()->document(),
                                   &QTextDocument::contentsChanged, &window, [&] {
                                     const QString now = window.TextArea().Text();
                                     // Two changes are allowed: the text being emptied, and a
                                     // signal that leaves it as it was at the close. Any other
                                     // text means that a character came in afterwards, including
                                     // one written into the emptied window.
                                     if (!now.isEmpty() && now != shownAtClose) ++lateChanges;
                                   });
          return true;
        });
      },
      [&] { receiver.StartReceive(1); });
  // The handler refers to variables of this test, while the window lives on in the fixture until
  // after the test body has ended, so the connection must be cut here.
  QObject::disconnect(watch);
  EXPECT_GT(shownAtClose.size(), 0);
  // Shows that the close really fell in the middle. Had the whole program been in the window by
  // then, the check for late changes would prove nothing.
  EXPECT_LT(shownAtClose.size(), program.size());
  EXPECT_EQ(lateChanges, 0);
  EXPECT_FALSE(receiver.ReceiveTimer().IsEnabled());
  // The machine's own settings are back on its port: the receive had turned its flow control off.
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.FlowMode(), serial_code::kFlowXonXoff);
}

}  // namespace
}  // namespace quorva
