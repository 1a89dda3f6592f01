// A port that cannot be opened, through the real window and the program's own serial component:
// the operator clicks the red warning and reads what was tried and what to do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "serial/PortDiagnosis.h"
#include "serial/PortsSection.h"
#include "serial/QtSerialComponent.h"
#include "shell/MainWindow.h"
#include "support/FakeSerialPort.h"
#include "support/FileFaults.h"
#include "support/MainWindowHarness.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScriptedDialogs.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace quorva {
namespace {

class PortFailureTest : public testing::Test {
 protected:
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  // Starts the program with one machine on COM1, which stands for device, and selects it.
  void SelectMachineOn(const QString& device) {
    com1.emplace("QUORVA_COM1", QFile::encodeName(device));
    SelectMachine();
  }

  // The same, with COM1 whatever the program's mappings make it.
  void SelectMachine() {
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(MainWindowHarness::Sections({QStringLiteral("LATHE2")}));
    ini.close();
    std::vector<SerialComponent*> scans;
    for (FakeSerialPort& scan : scanPorts) scans.push_back(&scan);
    window = std::make_unique<MainWindow>(
        MainWindow::Services{dir.path(), dialogs, port, scans, [] {}});
    window->ShowCentred();
    QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  }

  // What the operator reads after a click on the red warning.
  QString DetailsOnClick() {
    const std::size_t before = dialogs.shown.size();
    QTest::mouseClick(window->Harness().upper->DescriptionBox()->viewport(), Qt::LeftButton);
    if (dialogs.shown.size() != before + 1) return QStringLiteral("<no message>");
    EXPECT_EQ(dialogs.shown.back().title, "Why the port cannot be used");
    return dialogs.shown.back().text;
  }

  // COM1 is no device of this computer's unless a test maps it.
  testing_support::ScopedEnvironmentVariable noCom1{"QUORVA_COM1", nullptr};
  std::optional<testing_support::ScopedEnvironmentVariable> com1;
  QTemporaryDir dir;
  ScriptedDialogs dialogs;
  QtSerialComponent port;
  std::array<FakeSerialPort, 6> scanPorts;
  std::unique_ptr<MainWindow> window;
};

void ExpectSays(const QString& details, const QStringList& says) {
  for (const QString& part : says) {
    EXPECT_TRUE(details.contains(part)) << "missing \"" << part.toStdString() << "\" in:\n"
                                        << details.toStdString();
  }
}

TEST_F(PortFailureTest, AMissingDeviceListsTheSerialDevicesThereAreAndHowToMapOne) {
  const QString device = QDir(dir.path()).filePath(QStringLiteral("ttyUSB9"));
  SelectMachineOn(device);
  ASSERT_FALSE(port.IsOpen());
  EXPECT_EQ(window->Harness().upper->DescriptionBox()->toPlainText(),
            "ATTENTION\n\nCom port; Incorrect\n\nRun Setup")
      << "the warning itself stays as it is";
  const QString details = DetailsOnClick();
  ExpectSays(details, {"COM1 is the device " + device + " (set by QUORVA_COM1).",
                       "There is no such serial device", "QUORVA_COM1="});
  const QStringList present = SerialDevicesPresent();
  if (present.isEmpty()) {
    ExpectSays(details, {"This computer shows no serial devices at all."});
  } else {
    ExpectSays(details, {"The serial devices this computer has:", present.first()});
  }
  // The marker over the icon answers the same click.
  const std::size_t shown = dialogs.shown.size();
  QTest::mouseClick(window->Harness().upper->IconArea()->BadPortMarker(), Qt::LeftButton);
  ASSERT_EQ(dialogs.shown.size(), shown + 1);
  EXPECT_EQ(dialogs.shown.back().text, details);
}

// quorva-serve.ini's [Ports] section, read at the program's start, maps COM1: the details name it,
// and it is where to map another device, since the service reads the same line.
TEST_F(PortFailureTest, APortsSectionMappingIsNamedAndIsWhereToMapAnother) {
  const QString device = QDir(dir.path()).filePath(QStringLiteral("ttyUSB9"));
  const QString file = QDir(dir.path()).filePath(QStringLiteral("quorva-serve.ini"));
  QFile ini(file);
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write("[Ports]\nCOM1=" + QFile::encodeName(device) + "\n");
  ini.close();
  QStringList problems;
  struct InUse {
    explicit InUse(PortMap map) { UsePortMap(std::move(map)); }
    ~InUse() { UsePortMap({}); }
  } ports(ReadPortsSection(file, problems));
  SelectMachine();
  ASSERT_FALSE(port.IsOpen());
  const QString origin = "[Ports] in " + QDir::toNativeSeparators(file);
  ExpectSays(DetailsOnClick(),
             {"COM1 is the device " + device + " (set by " + origin + ").",
              "map it in " + origin + ", e.g.\n    COM1=", "quorva-serve reads the same line."});
}

TEST_F(PortFailureTest, AFileIsNoSerialDevice) {
  const QString file = QDir(dir.path()).filePath(QStringLiteral("program.nc"));
  QFile made(file);
  ASSERT_TRUE(made.open(QIODevice::WriteOnly));
  made.close();
  SelectMachineOn(file);
  ASSERT_FALSE(port.IsOpen());
  ExpectSays(DetailsOnClick(), {file + " is not a serial device: it is a file.", "QUORVA_COM1="});
}

#ifndef Q_OS_WIN
TEST_F(PortFailureTest, ADeviceAnotherProgramHoldsNamesIt) {
  PtyPeer pair;
  ASSERT_TRUE(pair.IsOpen());
  // Another program has the port, as minicom would: QSerialPort locks it while it is open.
  QSerialPort other(pair.DeviceName());
  ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
  SelectMachineOn(pair.DeviceName());
  ASSERT_FALSE(port.IsOpen());
  ExpectSays(DetailsOnClick(),
             {"Another program holds " + pair.DeviceName(),
              QStringLiteral("(process %1, this program)").arg(::getpid()),
              "Close it, then select the machine again."});
}

TEST_F(PortFailureTest, ADeviceTheUserMayNotOpenNamesTheGroupToJoin) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root, to look at a device as a user who may not open it";
  }
  PtyPeer pair;
  ASSERT_TRUE(pair.IsOpen());
  ASSERT_EQ(::chmod(QFile::encodeName(pair.DeviceName()).constData(), 0660), 0);
  com1.emplace("QUORVA_COM1", QFile::encodeName(pair.DeviceName()));
  // The diagnosis runs as the operator would, as "nobody"; what it found comes back in its
  // explanation, which the child compares.
  EXPECT_TRUE(testing_support::RunUnprivileged([] {
    const PortDiagnosis diagnosis = DiagnosePort(0);
    const QString details = ExplainPortFailure(diagnosis, QString());
    return diagnosis.cause == PortDiagnosis::Cause::kNoPermission &&
           details.contains(QStringLiteral("sudo adduser $USER ")) &&
           details.contains(QStringLiteral("Members of the group"));
  }));
}
#endif

// The port line under the setup dialog's buttons, for a device that is missing and for network
// targets, one of them on a longer host name: the line says what the COM number is, and a network
// target shows whole, its port included, within the label.
TEST_F(PortFailureTest, TheSetupDialogTellsWhatTheChosenComPortIs) {
  struct Case {
    const char* name;
    QString mapping;
    QString says;  // the whole line, as over it
  };
  const QString missing = QDir(dir.path()).filePath(QStringLiteral("ttyUSB9"));
  const std::vector<Case> cases = {
      {"Missing", missing, QStringLiteral("COM1 is %1: no such device").arg(missing)},
      {"Rfc2217", QStringLiteral("rfc2217://127.0.0.1:47801"),
       QStringLiteral("COM1 is rfc2217://127.0.0.1:47801 (network, RFC 2217)")},
      {"RawTcpOnALongerHostName", QStringLiteral("tcp://serial-server-12.shop.lan:40001"),
       QStringLiteral("COM1 is tcp://serial-server-12.shop.lan:40001 (network, raw TCP)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectMachineOn(c.mapping);
    bool looked = false;
    auto watch = OnNextModal<QDialog>([&](QDialog* dialog) {
      looked = true;
      auto* status = dialog->findChild<QLabel*>(QStringLiteral("lblPortStatus"));
      ASSERT_NE(status, nullptr);
      EXPECT_EQ(status->toolTip(), c.says);
      if (c.mapping.contains(QStringLiteral("://"))) {
        const QStringList lines = status->text().split(u'\n');
        EXPECT_EQ(lines.join(u' '), c.says) << "nothing cut";
        EXPECT_TRUE(lines.filter(c.mapping).size() == 1)
            << "the target on one line: " << status->text().toStdString();
        EXPECT_TRUE(lines.last().contains(QStringLiteral("(network, ")) && lines.last().endsWith(u')'))
            << "what it is together: " << status->text().toStdString();
        const QFontMetrics metrics(status->font());
        for (const QString& line : lines) {
          EXPECT_LE(metrics.horizontalAdvance(line), status->contentsRect().width())
              << line.toStdString();
        }
        EXPECT_LE(metrics.lineSpacing() * lines.size(), status->contentsRect().height());
      }
      dialog->reject();
    });
    window->RunSetup(false, window->Harness().machines.CurrentMachine());
    EXPECT_TRUE(looked);
    window.reset();
    QCoreApplication::processEvents();
  }
}

}  // namespace
}  // namespace quorva
