#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <optional>

#include "receive/ReceiveEditorWindow.h"
#include "record/TransferRecordWindow.h"
#include "shell/MainWindow.h"
#include "sim/SimHub.h"
#include "sim/SimSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/QtPrinters.h"
#include "support/ScriptedDialogs.h"
#include "support/SimulatedMainWindowTest.h"

namespace quorva {
namespace {

constexpr char kPunched[] = "%\r\nO0002\r\nN10 G1 X1\r\nM30\r\n%\r\n";

// The real main window in virtual time with a control at 9600 8N1 cabled to COM1, machine 1
// "MILL1" on it (Xon/Xoff), and the transfer record in a data folder of the test's own.
class TransferRecordTest : public SimulatedMainWindowTest {
 protected:
  TransferRecordTest() : SimulatedMainWindowTest("9600 8N1") {}

  void Start(const QString& dataFolder) {
    MachineRecord mill = MainWindowHarness::Machine("MILL1");
    mill[Field::MCFLOW] = "1";
    mill[Field::MCDRATE] = "9600";
    mill[Field::MCDBITS] = "8";
    mill[Field::MCPARITY] = "None";
    mill[Field::MCFOLDER] = dir.path();
    QFile ini(Path("Quorva.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(MainWindowHarness::Section(1, mill) +
              MainWindowHarness::Screen("6800", "2000", "10"));
    ini.close();
    OpenWindow([] {}, dataFolder);
    SelectMill();
  }
  void SetUp() override { Start(Path("data")); }

  void SelectMill() {
    QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
    ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
  }
  QStringList Archived() const {
    return QDir(Path("data/received/MILL1")).entryList(QDir::Files, QDir::Name);
  }
  std::vector<TransferEntry> Logged() const {
    QString problem;
    const auto log = TransferLog(Path("data")).Read(problem);
    return log ? log->entries : std::vector<TransferEntry>();
  }
  void Send(const QString& program) {
    window->Harness().programs.Program(1).SetText(program);
    QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton);
    // The next Send is no late click on Stop.
    for (int i = 0; i < 1100; ++i) clock.Idle();
  }
  // Receive CNC Data: the control punches kPunched; once the editor has shown it all for a good
  // second (the control has finished), whileOpen runs with the editor (and is to close it).
  void Receive(const std::function<void(ReceiveEditorWindow*)>& whileOpen) {
    bool ran = false;
    std::optional<sim::Ticks> complete;
    const auto watch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
      cnc.Punch(kPunched);
      auto* pump = new QTimer(editor);
      QObject::connect(pump, &QTimer::timeout, editor, [&, editor, pump] {
        // Nothing else lets virtual time pass while the modal window waits for the operator.
        clock.Idle();
        if (!complete && editor->TextArea().Text() == QString::fromLatin1(kPunched)) {
          complete = clock.Elapsed();
        }
        const bool finished = complete && clock.Elapsed() - *complete > sim::Milliseconds(1500);
        if (!finished && clock.Elapsed() < sim::Milliseconds(600'000)) return;
        pump->stop();
        ran = true;
        whileOpen(editor);
      });
      pump->start(0);
    });
    QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton);
    EXPECT_TRUE(ran);
  }
  // How many message boxes with this title have been shown.
  int Shown(const QString& title) const {
    return static_cast<int>(std::count_if(dialogs.shown.begin(), dialogs.shown.end(),
                                          [&](const auto& s) { return s.title == title; }));
  }
};

// However a receive ends, its program is in the archive once, byte for byte; Save and a lost port
// keep it at once, before the editor closes.
TEST_F(TransferRecordTest, EveryWayAReceiveEndsLeavesExactlyOneFileWithTheProgram) {
  const struct {
    const char* way;
    std::function<void(ReceiveEditorWindow*)> end;
  } ways[] = {
      {"Exit", [](ReceiveEditorWindow* e) { emit e->exitRequested(); }},
      {"the close box", [](ReceiveEditorWindow* e) { e->close(); }},
      {"Enqueue", [](ReceiveEditorWindow* e) { emit e->enqueueRequested(); }},
      {"Save",
       [this](ReceiveEditorWindow* e) {
         dialogs.files = {Path("SAVED.NC")};
         dialogs.answers = {Answer::No};
         const qsizetype before = Archived().size();
         emit e->saveRequested();
         EXPECT_EQ(Archived().size(), before + 1) << "kept at the Save";
         emit e->exitRequested();
       }},
      {"a lost port",
       [this](ReceiveEditorWindow* e) {
         const qsizetype before = Archived().size();
         hub.LineAt(0)->Unplug();
         for (int i = 0; i < 200; ++i) clock.Idle();
         EXPECT_EQ(Archived().size(), before + 1) << "kept as the port went";
         EXPECT_TRUE(e->IsShown()) << "the editor stays open for a Save";
         emit e->exitRequested();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    const QStringList before = Archived();
    Receive([&](ReceiveEditorWindow* editor) { way.end(editor); });
    QStringList added = Archived();
    for (const QString& name : before) added.removeOne(name);
    ASSERT_EQ(added.size(), 1);
    EXPECT_TRUE(added.front().endsWith(u"_O0002.nc")) << added.front().toStdString();
    QFile kept(Path("data/received/MILL1/" + added.front()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kPunched);
    ASSERT_FALSE(Logged().empty());
    EXPECT_EQ(Logged().back().file, kept.fileName());
  }
  EXPECT_EQ(ResultText(Logged().back().result), "lost port");
  EXPECT_EQ(Shown("Program Not Saved"), 0) << "the archive took every program: nothing asks";
  EXPECT_EQ(Shown("Can't receive"), 1) << "the lost port is told, once";

  // A receive that brought nothing keeps nothing.
  hub.LineAt(0)->Plug();
  SelectMill();
  const QStringList before = Archived();
  bool closed = false;
  const auto watch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    closed = true;
    emit editor->exitRequested();
  });
  QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton);
  EXPECT_TRUE(closed);
  EXPECT_EQ(Archived(), before);
  EXPECT_EQ(Logged().back().bytes, 0);
}

// The data folder cannot be made (a file stands where it would be): sending goes on exactly as
// without a record, and the operator is told once, without a box that waits.
TEST_F(TransferRecordTest, ARecordThatCannotBeWrittenStopsNoTransferAndIsToldOnce) {
  window.reset();
  QFile blocker(Path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Start(Path("blocker/Quorva"));
  const QString program = QStringLiteral("N10 G0 X5\r\nN20 M30\r\n");
  for (int n = 0; n < 3; ++n) {
    cnc.ClearReceived();
    Send(program);
    EXPECT_EQ(cnc.ReceivedBytes(),
              QByteArray(50, '\0') + program.toLatin1() + "\r\n" + QByteArray(50, '\0'));
    EXPECT_EQ(window->Harness().transmit->Percent()->text(), "100%");
  }
  // The received program could not be kept either: Exit asks about it (its own test below).
  Receive([](ReceiveEditorWindow* editor) { emit editor->exitRequested(); });
  std::erase_if(dialogs.shown, [](const auto& s) { return s.title == "Program Not Saved"; });
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, "notice");
  EXPECT_EQ(dialogs.shown[0].title, "Transfer Record");
  EXPECT_TRUE(dialogs.shown[0].text.contains(QDir::toNativeSeparators(Path("blocker/Quorva"))))
      << dialogs.shown[0].text.toStdString();
  EXPECT_TRUE(dialogs.shown[0].text.contains(u"is a file, where a folder should be")) << "and why";
}

// A control that holds the line during the trailer: the transfer runs on, Stop showing and the
// other machine not to be selected, until it lets go; then every trailer byte arrives once and
// the transfer is recorded complete.
TEST_F(TransferRecordTest, ATrailerHeldByXoffEndsTheTransferOnlyOnceItIsOnTheLine) {
  QTest::mouseDClick(window->Harness().upper->IconArea()->AddMachineIcon(), Qt::LeftButton);
  ASSERT_EQ(window->Harness().machines.MachineCount(), 2);
  SelectMill();
  const QByteArray program = "N10 G0 X5\r\n";
  const struct {
    const char* mode;
    QByteArray expected;
    qsizetype holdAfter;  // bytes received when the control holds the line
  } cases[] = {
      {"STANDARD", QByteArray(50, '\0') + program + "\r\n" + QByteArray(50, '\0'), 50 + 13 + 10},
      {"OKUMA",
       QByteArray(20, '\0') + "\x12" + QByteArray(1, '\0') + program + "\r\n" +
           QByteArray(20, '\0') + "\x14" + QByteArray(20, '\0'),
       22 + 13 + 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    window->Harness().machines.Machine(1)[Field::MCMODE] = c.mode;
    cnc.ClearReceived();
    bool held = false;
    bool checked = false;
    sim::Ticks heldAt = 0;
    auto script = clock.CreateTicker(5, [&] {
      if (!held && cnc.ReceivedBytes().size() >= c.holdAfter) {
        cnc.Hold(sim::HoldBy::kXoff);
        held = true;
        heldAt = clock.Elapsed();
      } else if (held && !checked && clock.Elapsed() - heldAt >= sim::Milliseconds(3000)) {
        checked = true;
        EXPECT_TRUE(window->Harness().transmit->StopButton()->isVisible()) << "the transfer runs on";
        EXPECT_TRUE(window->Harness().transmit->WaitingPanel()->isVisible());
        QTest::mouseClick(window->Harness().upper->IconArea()->Icon(2), Qt::LeftButton);
        EXPECT_EQ(window->Harness().machines.CurrentMachine(), 1) << "no other machine meanwhile";
        EXPECT_TRUE(port.IsOpen());
        cnc.Release();
      }
    });
    script->SetEnabled(true);
    Send(QString::fromLatin1(program));
    script->SetEnabled(false);
    EXPECT_TRUE(checked);
    EXPECT_EQ(cnc.ReceivedBytes(), c.expected);
    const std::vector<TransferEntry> log = Logged();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().result, TransferResult::kCompleted);
    EXPECT_EQ(log.back().bytes, c.expected.size());
  }
}

// The record's folder cannot be made: before Exit or the close box drops a received program that
// is nowhere else, the operator is asked why and whether to keep the editor open. Yes keeps it
// open for a Save elsewhere, after which Exit closes unasked; No closes it. Enqueue moves the
// program into the buffer and asks nothing.
TEST_F(TransferRecordTest, ExitAndTheCloseBoxAskBeforeAnUnkeptProgramGoes) {
  window.reset();
  QFile blocker(Path("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Start(Path("blocker/Quorva"));

  Receive([&](ReceiveEditorWindow* editor) {
    dialogs.answers = {Answer::Yes};
    emit editor->exitRequested();
    EXPECT_TRUE(editor->IsShown()) << "Yes keeps it open";
    dialogs.answers = {Answer::Yes};
    editor->close();
    EXPECT_TRUE(editor->IsShown()) << "the close box asks as Exit does";
    EXPECT_EQ(editor->TextArea().Text(), kPunched);
    dialogs.files = {Path("ELSEWHERE.NC")};
    emit editor->saveRequested();
    emit editor->exitRequested();
    EXPECT_FALSE(editor->IsShown()) << "saved: it closes unasked";
  });
  EXPECT_EQ(Shown("Program Not Saved"), 2);
  const auto asked = std::find_if(dialogs.shown.begin(), dialogs.shown.end(),
                                  [](const auto& s) { return s.title == "Program Not Saved"; });
  ASSERT_NE(asked, dialogs.shown.end());
  EXPECT_EQ(asked->kind, "message");
  EXPECT_EQ(asked->icon, MessageIcon::Question);
  EXPECT_EQ(asked->buttons, MessageButtons::YesNo);
  EXPECT_TRUE(asked->text.contains(u"is a file, where a folder should be")) << "and why";
  QFile saved(Path("ELSEWHERE.NC"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), kPunched);

  Receive([&](ReceiveEditorWindow* editor) {
    dialogs.answers = {Answer::No};
    editor->close();
    EXPECT_FALSE(editor->IsShown()) << "No lets it go";
  });
  EXPECT_EQ(Shown("Program Not Saved"), 3);

  Receive([&](ReceiveEditorWindow* editor) {
    emit editor->enqueueRequested();
    EXPECT_FALSE(editor->IsShown());
  });
  EXPECT_EQ(Shown("Program Not Saved"), 3) << "Enqueue drops nothing";
  EXPECT_EQ(window->Harness().programs.Program(1).Text(), kPunched);
}

// During a transfer at 9600 bit/s the title shows the rate and a time left that is within 10% of
// the time the transfer really still takes; at the end the title is "Quorva" again.
TEST_F(TransferRecordTest, TheTitleShowsTheRateAndATimeLeftWithinTenPercent) {
  QString program;
  for (int n = 1; n <= 900; ++n) {
    program += QStringLiteral("N%1 G1 X%2.125 Y-%3.5 F300\r\n").arg(n * 10).arg(n % 97).arg(n % 13);
  }
  struct Reading {
    sim::Ticks at;
    QString title;
  };
  std::vector<Reading> readings;
  auto watch = clock.CreateTicker(1000, [&] {
    if (window->Harness().transmit->StopButton()->isVisible()) {
      readings.push_back({clock.Elapsed(), window->windowTitle()});
    }
  });
  watch->SetEnabled(true);
  Send(program);
  ASSERT_EQ(cnc.KeptBytes().size(), 50 + program.size() + 2 + 50);
  const sim::Ticks lastByte = cnc.Received().back().at;
  // The machine's block delay holds every block back: the line carries less than 960 char/s.
  const double averageRate =
      cnc.Received().size() / sim::ToSeconds(lastByte - cnc.Received().front().at);
  EXPECT_EQ(window->windowTitle(), "Quorva");

  const QRegularExpression title(
      QStringLiteral("^Quorva \u2013 MILL1 \u2013 ([0-9,]+) char/s \u2013 (\\d+):(\\d\\d) left$"));
  int compared = 0;
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.title.toStdString());
    const double realLeft = sim::ToSeconds(lastByte - r.at);
    const auto match = title.match(r.title);
    if (sim::ToSeconds(r.at) < 3) continue;  // the rate is still being measured
    ASSERT_TRUE(match.hasMatch());
    const int rate = match.captured(1).remove(u',').toInt();
    EXPECT_NEAR(rate, averageRate, averageRate * 0.1);
    EXPECT_LE(rate, 960);
    if (realLeft < 10) continue;  // a second of rounding would be more than a tenth
    const double shownLeft = match.captured(2).toInt() * 60 + match.captured(3).toInt();
    EXPECT_NEAR(shownLeft, realLeft, realLeft * 0.1);
    ++compared;
  }
  EXPECT_GE(compared, 15);
}

// Ctrl+L in the main window: the record, newest first, filtered by machine and result; a
// received program opens from it in the editor and is enqueued as usual. Ctrl+L in the editor
// shows the record over it and opens a program into it.
TEST_F(TransferRecordTest, CtrlLShowsTheRecordAndAReceivedProgramGoesBackToWork) {
  Send(QStringLiteral("N1\r\n"));
  Receive([](ReceiveEditorWindow* editor) { emit editor->exitRequested(); });
  Send(QStringLiteral("N2\r\n"));

  QApplication::setActiveWindow(window.get());
  QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
  TransferRecordWindow* record = window->Harness().record.RecordWindow();
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->isVisible());
  ASSERT_EQ(record->Shown().size(), 3u);
  EXPECT_EQ(record->Shown()[0].direction, TransferDirection::kSend) << "newest first";
  EXPECT_EQ(record->Shown()[1].direction, TransferDirection::kReceive);
  record->ResultFilter()->setCurrentText("lost port");
  EXPECT_TRUE(record->Shown().empty());
  record->ResultFilter()->setCurrentText("completed");
  record->MachineFilter()->setCurrentText("MILL1");
  EXPECT_EQ(record->Shown().size(), 3u);

  // Open the received program, then Enqueue it into MILL1's buffer.
  record->Table()->selectRow(0);
  EXPECT_FALSE(record->OpenButton()->isEnabled()) << "a send has no program to open";
  record->Table()->selectRow(1);
  ASSERT_TRUE(record->OpenButton()->isEnabled());
  QString opened;
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    opened = editor->TextArea().Text();
    emit editor->enqueueRequested();
  });
  QTest::mouseClick(record->OpenButton(), Qt::LeftButton);
  EXPECT_EQ(opened, kPunched);
  EXPECT_EQ(window->Harness().programs.Program(1).Text(), kPunched);
  EXPECT_TRUE(window->Harness().transmit->FileName(1)->text().endsWith(u"_O0002.nc"));
  record->close();

  // From inside the editor, the record opens over it and a program goes into it.
  QString inEditor;
  const auto overWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    const auto recordWatch = OnNextModal<TransferRecordWindow>([&](TransferRecordWindow* over) {
      ASSERT_EQ(over->Shown().size(), 3u);
      over->Table()->selectRow(1);
      over->OpenSelected();
    });
    QApplication::setActiveWindow(editor);
    QTest::keyClick(editor, Qt::Key_L, Qt::ControlModifier);
    inEditor = editor->TextArea().Text();
    emit editor->exitRequested();
  });
  QTest::mouseClick(window->Harness().tools->Picture(1), Qt::LeftButton);
  EXPECT_EQ(inEditor, kPunched);
}

// Ctrl+L while a program is sent: the record is a window of its own (no owner, no dialog, not
// modal), so that no window manager keeps it above the main window; it opens clear of Stop, and
// Stop ends the transfer while it is open.
TEST_F(TransferRecordTest, TheRecordWindowLeavesStopWithinReachDuringATransfer) {
  Send(QStringLiteral("N1\r\n"));
  bool checked = false;
  auto script = clock.CreateTicker(50, [&] {
    QPushButton* stop = window->Harness().transmit->StopButton();
    if (checked || !stop->isVisible() || cnc.ReceivedBytes().size() < 200) return;
    checked = true;
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    TransferRecordWindow* record = window->Harness().record.RecordWindow();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->isVisible());
    EXPECT_EQ(record->parentWidget(), nullptr);
    EXPECT_EQ(record->windowType(), Qt::Window);
    EXPECT_FALSE(record->isModal());
    ASSERT_NE(record->windowHandle(), nullptr);
    EXPECT_EQ(record->windowHandle()->transientParent(), nullptr);
    const QRect stopOnScreen(stop->mapToGlobal(QPoint(0, 0)), stop->size());
    EXPECT_FALSE(record->frameGeometry().intersects(stopOnScreen))
        << "Stop at " << testing::PrintToString(stopOnScreen) << ", the record at "
        << testing::PrintToString(record->frameGeometry());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  script->SetEnabled(true);
  Send(QStringLiteral("N10 G1 X1 Y1 F300\r\n").repeated(400));
  script->SetEnabled(false);
  EXPECT_TRUE(checked);
  ASSERT_EQ(Logged().size(), 2u);
  EXPECT_EQ(Logged().back().result, TransferResult::kStopped);
  EXPECT_LT(cnc.ReceivedBytes().size(), 400 * 19) << "Stop ended it";
}

}  // namespace
}  // namespace quorva
