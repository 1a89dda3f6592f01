// The window beside a running quorva-serve (the program itself, started here): a machine that is
// only selected leaves its line to the service; the window borrows it for each transfer of its
// own and gives it back; a line in a transfer of the service's is not lent.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "receive/ReceiveEditorWindow.h"
#include "serial/PortNames.h"
#include "serial/QtSerialComponent.h"
#include "serve/ServeClient.h"
#include "serve/ServeService.h"
#include "shell/MainWindow.h"
#include "support/FakeSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedDialogs.h"
#include "support/ServeProcess.h"
#include "support/WaitUntil.h"
#include "transmit/ProgramStream.h"

namespace quorva {
namespace {

using testing_support::ScopedEnvironmentVariable;
using testing_support::WaitUntil;

class ServeLendingTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mill.IsOpen() && lathe.IsOpen());
    com1.emplace("QUORVA_COM1", QFile::encodeName(mill.DeviceName()));
    com2.emplace("QUORVA_COM2", QFile::encodeName(lathe.DeviceName()));
    MachineRecord first = MainWindowHarness::Machine(QStringLiteral("MILL1"));
    MachineRecord second = MainWindowHarness::Machine(QStringLiteral("LATHE2"));
    second[Field::MCPORT] = QStringLiteral("2");
    Write("Quorva.ini",
          MainWindowHarness::Section(1, first) + MainWindowHarness::Section(2, second));
    Write("quorva-serve.ini",
          "[MILL1]\nMachine=MILL1\nFolder=" + QFile::encodeName(programs.path()) +
              "\nPrefix=O\nRequestDelay=0\nEndSilence=600\n");
    QFile program(QDir(programs.path()).filePath("O1234.NC"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(kProgram);
    program.close();

    ASSERT_TRUE(serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"),
                            Path("Quorva.ini")));
    ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); }))
        << Status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Heard() == "\x11"; })) << "the service's Xon at its open";
    heard.clear();

    std::vector<SerialComponent*> scans;
    for (FakeSerialPort& scan : scanPorts) scans.push_back(&scan);
    window = std::make_unique<MainWindow>(
        MainWindow::Services{dir.path(), dialogs, port, scans, [] {}, {}, {serve.Folder()}});
    window->ShowCentred();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    serve.Stop();
  }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QString Status() const { return serve.Status(); }
  QByteArray& Heard() {
    heard += mill.ReadAvailable();
    return heard;
  }
  PictureBox* Icon(int machine) const { return window->Harness().upper->IconArea()->Icon(machine); }
  QString Description() const { return window->Harness().upper->DescriptionBox()->toPlainText(); }

  static constexpr const char* kProgram = "%\r\nO1234\r\nN10 G0 X1\r\nM30\r\n%";
  PtyPeer mill;
  PtyPeer lathe;
  std::optional<ScopedEnvironmentVariable> com1;
  std::optional<ScopedEnvironmentVariable> com2;
  QTemporaryDir dir;
  QTemporaryDir runtime;
  QTemporaryDir programs;
  testing_support::ServeProcess serve{runtime.path(), Path("data")};
  ScriptedDialogs dialogs;
  QtSerialComponent port;
  std::array<FakeSerialPort, 6> scanPorts;
  std::unique_ptr<MainWindow> window;
  QByteArray heard;
};

// Selecting a machine takes nothing from the service: it goes on listening, and saves what the
// control punches meanwhile; the window shows the machine as usable.
TEST_F(ServeLendingTest, AProgramPunchedWhileTheMachineIsOnlySelectedIsSavedByTheService) {
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(window->Harness().port.PortUsable());
  EXPECT_FALSE(Description().contains("ATTENTION")) << Description().toStdString();
  EXPECT_TRUE(Status().contains("listening")) << Status().toStdString();

  ASSERT_TRUE(mill.Write("%\nO5678\nN10 G1 X2\nM30\n%\n"));
  EXPECT_TRUE(WaitUntil([&] { return !QDir(programs.path()).entryList({"O5678*"}).isEmpty(); }))
      << Status().toStdString();
  EXPECT_TRUE(dialogs.shown.empty());
}

// A Send borrows the line for its transfer and gives it back as it ends: the service then answers
// a request from the control again.
TEST_F(ServeLendingTest, ASendFromTheWindowBorrowsTheLineAndGivesItBack) {
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  window->Harness().programs.Program(1).SetText("N10 G1 X5\r\nN20 M30\r\n");
  QString duringSend;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (duringSend.isEmpty() && window->Harness().transmitting.Transfer().IsTransferRunning()) {
      duringSend = Status();
    }
  });
  watch.start(0);
  QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton);
  watch.stop();
  EXPECT_TRUE(duringSend.contains("lent to the window")) << duringSend.toStdString();
  EXPECT_TRUE(dialogs.shown.empty()) << dialogs.shown.front().text.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Heard().contains("N20 M30\r\n"); }));
  EXPECT_FALSE(port.IsOpen()) << "the line went back with the end of the Send";

  ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
  // Whatever the line said as it opened again (an Xon) came before it listened.
  Heard();
  heard.clear();
  ASSERT_TRUE(mill.Write("%\nO9999\n(PRG=1234)\nM30\n%\n"));
  MachineRecord record = MainWindowHarness::Machine(QStringLiteral("MILL1"));
  ProgramStream stream(QString::fromLatin1(kProgram), record);
  QByteArray expected;
  while (const auto step = stream.Next()) {
    if (step->kind == SendStep::Kind::kWrite) expected += step->bytes;
  }
  ASSERT_TRUE(WaitUntil([&] { return Heard().size() >= expected.size(); }));
  EXPECT_EQ(Heard(), expected);
}

// Receive CNC Data borrows the line while its editor is open.
TEST_F(ServeLendingTest, ReceiveCncDataBorrowsTheLineWhileItsEditorIsOpen) {
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  const QString punched = QStringLiteral("%\r\nO0007\r\nN10 G1 X1\r\nM30\r\n%\r\n");
  QString arrived;
  QString whileOpen;
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    whileOpen = Status();
    mill.Write(punched.toLatin1());
    auto* poll = new QTimer(editor);
    QObject::connect(poll, &QTimer::timeout, editor, [&, editor, poll] {
      arrived = editor->TextArea().Text();
      if (arrived == punched) {
        poll->stop();
        editor->Close();
      }
    });
    poll->start(20);
  });
  QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton);
  EXPECT_EQ(arrived, punched);
  EXPECT_TRUE(whileOpen.contains("lent to the window")) << whileOpen.toStdString();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
}

// A line in the middle of a transfer of the service's own is not lent: Send and Receive say why,
// and the service's receive goes on.
TEST_F(ServeLendingTest, ALineInATransferIsNotLentAndTheWindowSaysWhatTheServiceDoes) {
  ASSERT_TRUE(mill.Write("%\nO42\nN10 G1\n"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("receiving O42"); }))
      << Status().toStdString();

  QTest::mouseClick(Icon(1), Qt::LeftButton);
  EXPECT_FALSE(Description().contains("ATTENTION")) << "the machine itself is fine";
  window->Harness().programs.Program(1).SetText("N10 G1 X5\r\n");
  QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton);
  QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), 2u);
  for (const auto& [shown, title] :
       {std::pair{dialogs.shown[0], "Can't send"}, std::pair{dialogs.shown[1], "Can't receive"}}) {
    EXPECT_EQ(shown.title, title);
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
    EXPECT_TRUE(shown.text.contains("COM1, is in use by quorva-serve: receiving O42 from MILL1"))
        << shown.text.toStdString();
  }
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Status().contains("receiving O42")) << "the receive goes on";
}

// The scan borrows its machine's own line; another line the service serves stays the service's,
// and the operator is told it was left out.
TEST_F(ServeLendingTest, APortScanBorrowsItsMachinesLineAndLeavesOtherServedLinesAlone) {
  const auto scan = [&](int machine) {
    QString whileOpen;
    const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
      whileOpen = Status();
      editor->Close();
    });
    window->Harness().scanning.StartPortScan(machine);
    return whileOpen;
  };

  QTest::mouseClick(Icon(2), Qt::LeftButton);
  ASSERT_TRUE(port.IsOpen()) << "LATHE2's COM2 is the window's own";
  const QString duringLatheScan = scan(2);
  EXPECT_EQ(scanPorts[0].opens, 0) << "COM1 is MILL1's, served";
  EXPECT_GT(scanPorts[1].opens, 0);
  EXPECT_TRUE(duringLatheScan.contains("listening")) << duringLatheScan.toStdString();
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].title, "Port Scan");
  EXPECT_TRUE(dialogs.shown[0].text.contains("COM1 (served by quorva-serve as MILL1)"))
      << dialogs.shown[0].text.toStdString();

  dialogs.shown.clear();
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  const QString duringMillScan = scan(1);
  EXPECT_GT(scanPorts[0].opens, 0);
  EXPECT_TRUE(duringMillScan.contains("lent to the window")) << duringMillScan.toStdString();
  EXPECT_TRUE(dialogs.shown.empty());
  EXPECT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
}

// Lending is the client's own: a line lent to one client is refused to another and cannot be
// given back by it, nor by its leaving; the client it was lent to gives it back.
TEST_F(ServeLendingTest, OneClientCannotGiveBackALineAnotherHolds) {
  const QString target = PortTargetForPort(0).text;
  ServeClient holder({serve.Folder()});
  ASSERT_EQ(holder.ServedBy(0), std::optional<QString>("MILL1"));
  ASSERT_EQ(holder.Borrow(0), std::nullopt);
  ASSERT_TRUE(Status().contains("lent to the window")) << Status().toStdString();
  {
    ServeClient other({serve.Folder()});
    EXPECT_EQ(other.Borrow(0),
              std::optional<QString>("in use by quorva-serve: lent to another Quorva window from "
                                     "MILL1"));
    QString problem;
    EXPECT_EQ(ServeService::Ask({serve.Folder()}, "return " + target, problem), "not lent")
        << problem.toStdString();
    other.GiveBack();
  }
  EXPECT_TRUE(Status().contains("lent to the window")) << "still the holder's";
  holder.GiveBack();
  EXPECT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
}

}  // namespace
}  // namespace quorva

#endif
