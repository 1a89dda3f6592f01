// The [Ports] section of quorva-serve.ini: one COM mapping that the window and the service both
// read, overridden by QUORVA_COMn where that is set.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "serial/PortsSection.h"
#include "serial/QtSerialComponent.h"
#include "serve/ServeClient.h"
#include "serve/ServeConfig.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ServeProcess.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

using testing_support::ScopedEnvironmentVariable;
using testing_support::WaitUntil;

class PortsSectionTest : public testing::Test {
 protected:
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  void Write(const QString& name, const QByteArray& text) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  // The window's settings file with one machine on COM number com.
  void WriteMachine(const QByteArray& name, int com) const {
    Write("Quorva.ini", "[MC1]\r\nMCNAME=" + name + "\r\nMCPORT=" + QByteArray::number(com) +
                            "\r\nMCMODE=STANDARD\r\nMCCOMPAR=Unused\r\nMCFOLDER=" +
                            QFile::encodeName(dir.path()) +
                            "\r\nMCFLOW=1\r\nMCCRLF=ON\r\nMCBLKTIC=Fast\r\nMCBLKNUL=OFF\r\n"
                            "MCPREFIX=O\r\nMCEXTENS=\r\nMCDRATE=9600\r\nMCDBITS=8\r\n"
                            "MCPARITY=None\r\nMCSBITS=1\r\nMCEOB=LF\r\n");
  }
  // Each case reads a file of its own name: QSettings keeps what it read of a path, and takes a
  // file rewritten within the same millisecond at the same size for the one it knows.
  ServeConfig Read(const QByteArray& service, const QString& name = "quorva-serve.ini") const {
    Write(name, service);
    return ReadServeConfig(Path(name), Path("Quorva.ini"));
  }
  PortMap WindowsMap(const QString& name = "quorva-serve.ini") const {
    QStringList problems;
    return ReadPortsSection(Path(name), problems);
  }

  QTemporaryDir dir;
};

TEST_F(PortsSectionTest, AMachinesComNumberIsTheDevicePortsNamesUnlessQuorvaComIsSet) {
  WriteMachine("LATHE2", 2);
  struct Case {
    const char* name;
    QByteArray ports;
    const char* variable;  // QUORVA_COM2; nullptr: not set
    const char* device;
    const char* shown;  // as --check and the status show the port
  };
  const Case cases[] = {
      {"Mapped", "COM2=/dev/ttyUSB3\nCOM5=rfc2217://10.0.0.9:4001\n", nullptr, "/dev/ttyUSB3",
       "COM2 = /dev/ttyUSB3 ([Ports])"},
      {"TheEnvironmentWins", "COM2=/dev/ttyUSB3\n", "/dev/ttyUSB7", "/dev/ttyUSB7",
       "COM2 = /dev/ttyUSB7 (QUORVA_COM2)"},
      {"NotMapped", "COM1=/dev/ttyUSB3\n", nullptr, "/dev/ttyS1", "COM2 = /dev/ttyS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedEnvironmentVariable com2("QUORVA_COM2", c.variable);
    const QString file = QStringLiteral("%1.ini").arg(c.name);
    const ServeConfig config = Read("[Ports]\n" + c.ports + "\n[LATHE]\nMachine=LATHE2\n", file);
    EXPECT_TRUE(config.problems.isEmpty()) << config.problems.join("\n").toStdString();
    ASSERT_EQ(config.lines.size(), 1u) << "[Ports] is no line";
    EXPECT_EQ(config.lines[0].target.text, c.device);
    EXPECT_EQ(config.lines[0].portText, c.shown);
    EXPECT_EQ(PortTargetForPort(1, WindowsMap(file)).text, c.device) << "the window's COM2";
  }
}

TEST_F(PortsSectionTest, AnEntryThatCannotBeUsedIsAProblemNamingIt) {
  struct Case {
    QByteArray entry;
    const char* said;
  };
  const Case cases[] = {
      {"COM0=/dev/ttyUSB0", "[Ports] COM0=/dev/ttyUSB0: a COM number from COM1"},
      {"USB1=/dev/ttyUSB0", "[Ports] USB1=/dev/ttyUSB0: a COM number from COM1"},
      {"COM1=", "[Ports] COM1=: a device or a network target is wanted"},
      {"COM1=ttyUSB0", "[Ports] COM1=ttyUSB0: the device's whole path is wanted"},
      {"COM1=tcp://server", "[Ports] COM1=tcp://server: tcp://server names no TCP port"},
      {"Port=/dev/ttyUSB0", "[Ports] Port=/dev/ttyUSB0: [Ports] maps COM numbers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    const QString file = QStringLiteral("%1.ini").arg(&c - cases);
    const ServeConfig config = Read("[Ports]\n" + c.entry + "\nCOM2=/dev/ttyUSB1\n", file);
    EXPECT_TRUE(config.lines.empty());
    EXPECT_TRUE(config.problems.join("\n").contains(QString::fromLatin1(c.said)))
        << config.problems.join("\n").toStdString();
    EXPECT_EQ(WindowsMap(file).byComNumber, (std::map<int, QString>{{2, "/dev/ttyUSB1"}}))
        << "the entries beside it stand";
  }
}

// The service's Machine= line and the window take COM1 from [Ports] alike: the window asks the
// service for the very line it serves, and opens the same pseudo-terminal.
TEST_F(PortsSectionTest, TheServiceAndTheWindowOpenTheDevicePortsNames) {
  PtyPeer mill;
  ASSERT_TRUE(mill.IsOpen());
  const ScopedEnvironmentVariable noCom1("QUORVA_COM1", nullptr);
  WriteMachine("MILL1", 1);
  Write("quorva-serve.ini",
        "[Ports]\nCOM1=" + QFile::encodeName(mill.DeviceName()) + "\n[MILL1]\nMachine=MILL1\n");
  testing_support::ServeProcess serve(Path("run"), Path("data"));
  ASSERT_TRUE(
      serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"), Path("Quorva.ini")));
  const QString served = "[MILL1] MILL1 on COM1 = " + mill.DeviceName() + " ([Ports]): listening";
  ASSERT_TRUE(WaitUntil([&] { return serve.Status().contains(served); }))
      << serve.Status().toStdString();

  // As the window does at its start.
  struct WindowsPortMap {
    explicit WindowsPortMap(PortMap map) { UsePortMap(std::move(map)); }
    ~WindowsPortMap() { UsePortMap({}); }
  } inUse(WindowsMap());
  ServeClient window({serve.Folder()});
  EXPECT_EQ(window.Borrow(0), std::nullopt);
  EXPECT_TRUE(serve.Status().contains("lent to the window")) << serve.Status().toStdString();
  QtSerialComponent port;
  port.SetPortIndex(0);
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();
  mill.ReadAvailable();
  port.SendText("N10 G0 X1\r\n");
  QByteArray heard;
  EXPECT_TRUE(WaitUntil([&] { return (heard += mill.ReadAvailable()).contains("N10 G0 X1\r\n"); }))
      << heard.toStdString();
  port.SetOpen(false);
  window.GiveBack();
}

}  // namespace
}  // namespace quorva

#endif
