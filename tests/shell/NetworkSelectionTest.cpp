// Selecting machines on the real window while a serial device server connects, with the program's
// own serial component: COM1 is a server on 127.0.0.1 that never answers, COM2 a pseudo-terminal.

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

#include "panel/MachineMenu.h"
#include "panel/MachineMenuCommands.h"
#include "panel/MachinePanel.h"
#include "serial/NetworkSerialDriver.h"
#include "serial/QtSerialComponent.h"
#include "shell/MainWindow.h"
#include "support/FakeSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedDialogs.h"
#include "support/SilentServer.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

using testing_support::ScopedEnvironmentVariable;
using testing_support::WaitUntil;

class NetworkSelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.IsListening());
    ASSERT_TRUE(lathe.IsOpen());
    com1.emplace("QUORVA_COM1", server.Url("rfc2217").toLatin1());
    com2.emplace("QUORVA_COM2", QFile::encodeName(lathe.DeviceName()));
    MachineRecord mill = MainWindowHarness::Machine(QStringLiteral("MILL1"));
    MachineRecord second = MainWindowHarness::Machine(QStringLiteral("LATHE2"));
    second[Field::MCPORT] = QStringLiteral("2");
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(MainWindowHarness::Section(1, mill) + MainWindowHarness::Section(2, second));
    ini.close();
    std::vector<SerialComponent*> scans;
    for (FakeSerialPort& scan : scanPorts) scans.push_back(&scan);
    window =
        std::make_unique<MainWindow>(MainWindow::Services{dir.path(), dialogs, port, scans, [] {}});
    window->ShowCentred();
    QApplication::setActiveWindow(window.get());
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  PictureBox* Icon(int machine) const { return window->Harness().upper->IconArea()->Icon(machine); }
  QString Description() const { return window->Harness().upper->DescriptionBox()->toPlainText(); }
  // The description of machine as the box shows it.
  QString DescriptionOf(int machine) const {
    return MachinePanel::Description(window->Harness().machines.Machine(machine))
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  bool MarkerShown() const { return window->Harness().upper->IconArea()->BadPortMarker()->isVisible(); }
  // Right-clicks the icon of machine and chooses caption from its menu.
  void ChooseFromMenu(int machine, const QString& caption) const {
    const QPoint at(7, 5);
    QTest::mouseRelease(Icon(machine), Qt::RightButton, {}, at);
    QTest::mouseClick(Icon(machine), Qt::RightButton, {}, at);
    for (int i = 0; i < MachineMenu::kItemCount; ++i) {
      if (window->Harness().menu->Item(i)->text() == caption) {
        QTest::mouseClick(window->Harness().menu->Item(i), Qt::LeftButton);
      }
    }
  }

  testing_support::SilentServer server;
  PtyPeer lathe;
  std::optional<ScopedEnvironmentVariable> com1;
  std::optional<ScopedEnvironmentVariable> com2;
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  QtSerialComponent port;
  std::array<FakeSerialPort, 6> scanPorts;
  std::unique_ptr<MainWindow> window;
};

// While machine 1's server connects the window takes clicks: the port counts as not open, so Send
// says so, and a click on machine 2 selects it and opens its port at once.
TEST_F(NetworkSelectionTest, AClickOnAnotherMachineIsActedOnWhileAServerConnects) {
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  ASSERT_EQ(window->Harness().machines.CurrentMachine(), 1);
  ASSERT_TRUE(port.IsOpening()) << "the click waited for the server: "
                                << port.LastError().toStdString();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(Description(), DescriptionOf(1));
  EXPECT_FALSE(MarkerShown());

  window->Harness().transmit->Buffer(1)->setPlainText(QStringLiteral("N10 G0 X5\r\n"));
  QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].text, "The selected PC Com port is not open/available");
  ASSERT_TRUE(port.IsOpening()) << "the connect is still under way";

  QElapsedTimer click;
  click.start();
  QTest::mouseClick(Icon(2), Qt::LeftButton);
  const qint64 actedOnMs = click.elapsed();
  EXPECT_EQ(window->Harness().machines.CurrentMachine(), 2);
  EXPECT_EQ(Description(), DescriptionOf(2));
  EXPECT_TRUE(port.IsOpen()) << port.LastError().toStdString();
  EXPECT_EQ(port.PortIndex(), 1);
  EXPECT_LT(actedOnMs, 300);
  RecordProperty("click_acted_on_ms", static_cast<int>(actedOnMs));
}

// What the operator does while machine 1's server connects.
enum class Meanwhile { kNothing, kSelectAnother, kDelete };

struct AfterTheClick {
  const char* name;
  Meanwhile meanwhile;
  bool failureShown;
};

void PrintTo(const AfterTheClick& c, std::ostream* out) {
  *out << c.name;
}

class FailureWhileConnecting : public NetworkSelectionTest,
                               public testing::WithParamInterface<AfterTheClick> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureWhileConnecting,
    testing::Values(AfterTheClick{"StillSelected", Meanwhile::kNothing, true},
                    AfterTheClick{"AnotherSelected", Meanwhile::kSelectAnother, false},
                    // Nothing is selected then, and the port is left as it is: its open goes on.
                    AfterTheClick{"Deleted", Meanwhile::kDelete, false}),
    [](const testing::TestParamInfo<AfterTheClick>& info) { return info.param.name; });

// The failure display appears when the server has not answered, as for a device that does not
// exist, and only while machine 1 is still the selected one.
TEST_P(FailureWhileConnecting, IsShownOnlyForTheMachineStillSelected) {
  const AfterTheClick& c = GetParam();
  QTest::mouseClick(Icon(1), Qt::LeftButton);
  ASSERT_TRUE(port.IsOpening());
  // A connect to the same server begun after machine 1's: once it has given up, machine 1's has.
  NetworkSerialDriver witness;
  bool witnessSettled = false;
  SerialDriver::Events events;
  events.openSettled = [&] { witnessSettled = true; };
  witness.SetEvents(events);
  witness.OpenTarget(ReadPortTarget(server.Url("rfc2217")), LineSettings{});
  ASSERT_TRUE(witness.IsOpening());

  switch (c.meanwhile) {
    case Meanwhile::kNothing:
      break;
    case Meanwhile::kSelectAnother:
      QTest::mouseClick(Icon(2), Qt::LeftButton);
      break;
    case Meanwhile::kDelete:
      dialogs.answers = {Answer::Yes};
      ChooseFromMenu(1, MachineMenuCommands::kDelete);
      ASSERT_EQ(window->Harness().machines.CurrentMachine(), 0);
      ASSERT_TRUE(port.IsOpening());
      break;
  }
  ASSERT_TRUE(WaitUntil(
      [&] { return witnessSettled && !port.IsOpening() && !window->Harness().port.Configuring(); }));

  EXPECT_EQ(MarkerShown(), c.failureShown);
  EXPECT_EQ(Description() == "ATTENTION\n\nCom port; Incorrect\n\nRun Setup", c.failureShown)
      << Description().toStdString();
  if (c.meanwhile == Meanwhile::kSelectAnother) {
    EXPECT_EQ(Description(), DescriptionOf(2));
    EXPECT_TRUE(port.IsOpen()) << "machine 2's port, as it was opened";
  }
  if (!c.failureShown) return;
  EXPECT_EQ(window->Harness().upper->IconArea()->BadPortMarker()->pos(), Icon(1)->pos());
  EXPECT_FALSE(port.IsOpen());
  const std::size_t before = dialogs.shown.size();
  QTest::mouseClick(window->Harness().upper->DescriptionBox()->viewport(), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), before + 1);
  EXPECT_TRUE(dialogs.shown.back().text.contains(server.Url("rfc2217")))
      << dialogs.shown.back().text.toStdString();
  EXPECT_TRUE(dialogs.shown.back().text.contains("did not answer within 3 s"))
      << dialogs.shown.back().text.toStdString();
}

}  // namespace
}  // namespace quorva

#endif
