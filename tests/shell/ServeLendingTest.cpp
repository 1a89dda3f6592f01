// The window beside a running quorva-serve (the program itself, started here): the service lends
// a machine's line to the window and takes it back, and keeps one that is in a transfer.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "serial/QtSerialComponent.h"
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
    Write("Quorva.ini", MainWindowHarness::Section(1, first) + MainWindowHarness::Section(2, second));
    Write("quorva-serve.ini", "[MILL1]\nMachine=MILL1\nFolder=" + QFile::encodeName(programs.path()) +
                                  "\nPrefix=O\nRequestDelay=0\nEndSilence=600\n");
    QFile program(QDir(programs.path()).filePath("O1234.NC"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write(kProgram);
    program.close();

    ASSERT_TRUE(serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"),
                            Path("Quorva.ini")));
    ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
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
  PictureBox* Icon(int machine) const {
    return window->Harness().upper->IconArea()->Icon(machine);
  }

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

TEST_F(ServeLendingTest, AnIdleLineIsLentToTheWindowAndServedAgainOnceItIsGivenBack) {
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
  EXPECT_TRUE(Status().contains("[MILL1] MILL1 on COM1") && Status().contains("lent to the window"))
      << Status().toStdString();

  window->Harness().programs.Program(1).SetText("N10 G1 X5\r\nN20 M30\r\n");
  QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return Heard().contains("N20 M30\r\n") &&
                                     !window->Harness().transmitting.Transfer().IsTransferRunning(); }));
  heard.clear();

  QTest::mouseClick(Icon(2), Qt::LeftButton);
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

TEST_F(ServeLendingTest, ALineInATransferIsNotLentAndTheWindowSaysWhatTheServiceDoes) {
  ASSERT_TRUE(mill.Write("%\nO42\nN10 G1\n"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("receiving O42"); })) << Status().toStdString();

  QTest::mouseClick(Icon(1), Qt::LeftButton);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(window->Harness().upper->DescriptionBox()->toPlainText(),
            "ATTENTION\n\nCom port; Incorrect\n\nRun Setup");
  QTest::mouseClick(window->Harness().upper->DescriptionBox()->viewport(), Qt::LeftButton);
  ASSERT_FALSE(dialogs.shown.empty());
  EXPECT_TRUE(dialogs.shown.back().text.contains("in use by quorva-serve: receiving O42 from MILL1"))
      << dialogs.shown.back().text.toStdString();
  EXPECT_TRUE(Status().contains("receiving O42")) << "the receive goes on";
}

}  // namespace
}  // namespace quorva

#endif
