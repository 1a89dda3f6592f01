/*
 * Checks how a port index becomes a device name, and how the mapped text is read as a device or a
 * network target. On Posix the lookup takes QUORVA_COMn first, then a PortMap if one is given,
 * then /dev/ttyS with the index; on Windows the cases expect COMn whatever the variable holds. The
 * variable is read from the environment, so a test has to set it before the call.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include "serial/PortNames.h"
#include "support/ScopedEnvironmentVariable.h"

namespace quorva {
namespace {

struct NameCase {
  int portIndex;
  const char* variableValue;  // QUORVA_COM<index + 1>; nullptr: not set
  const char* expected;
};

class DeviceNameForPortTest : public testing::TestWithParam<NameCase> {};

TEST_P(DeviceNameForPortTest, MapsComNumbersToDevices) {
  const NameCase& c = GetParam();
  // The variable counts from one and the index from zero, so index 5 uses QUORVA_COM6; index -1
  // gives QUORVA_COM0 and expects an empty name.
  const QByteArray variable = "QUORVA_COM" + QByteArray::number(c.portIndex + 1);
  const testing_support::ScopedEnvironmentVariable scoped(variable, c.variableValue);
  EXPECT_EQ(DeviceNameForPort(c.portIndex).toStdString(), c.expected);
}

#ifdef Q_OS_WIN
INSTANTIATE_TEST_SUITE_P(Windows, DeviceNameForPortTest,
                         testing::Values(NameCase{0, nullptr, "COM1"},
                                         NameCase{5, "\\\\.\\COM9", "COM6"},
                                         NameCase{-1, nullptr, ""}));
#else
// An empty variable counts as not set, so index 1 falls back to /dev/ttyS1 instead of an empty
// device name.
INSTANTIATE_TEST_SUITE_P(Posix, DeviceNameForPortTest,
                         testing::Values(NameCase{0, nullptr, "/dev/ttyS0"},
                                         NameCase{5, nullptr, "/dev/ttyS5"},
                                         NameCase{2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
                                         NameCase{0, "/dev/pts/7", "/dev/pts/7"},
                                         NameCase{1, "", "/dev/ttyS1"}, NameCase{-1, nullptr, ""}));
#endif

struct TargetCase {
  const char* text;
  PortTarget::Kind kind;
  const char* host;
  int port;
  bool usable;
};

class ReadPortTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(ReadPortTargetTest, TellsNetworkPortsFromDevices) {
  const TargetCase& c = GetParam();
  const PortTarget target = ReadPortTarget(QString::fromUtf8(c.text));
  EXPECT_EQ(target.kind, c.kind);
  EXPECT_EQ(target.text, QString::fromUtf8(c.text));
  EXPECT_EQ(target.problem.isEmpty(), c.usable) << target.problem.toStdString();
  if (c.usable && target.IsNetwork()) {
    EXPECT_EQ(target.host.toStdString(), c.host);
    EXPECT_EQ(target.port, c.port);
  }
}

// The scheme is read without regard to case. A port is required, from 1 to 65535 and without a
// sign, so 0, 70000 and "+80" are refused. An IPv6 host needs brackets, which are dropped from
// host: "[::1]" gives "::1", while "::1:2000" is refused, as its port cannot be told from the
// address.
INSTANTIATE_TEST_SUITE_P(
    Mappings, ReadPortTargetTest,
    testing::Values(TargetCase{"/dev/ttyUSB0", PortTarget::Kind::kDevice, "", 0, true},
                    TargetCase{"rfc2217://127.0.0.1:2000", PortTarget::Kind::kRfc2217, "127.0.0.1",
                               2000, true},
                    TargetCase{"RFC2217://moxa-3.shop:4001", PortTarget::Kind::kRfc2217,
                               "moxa-3.shop", 4001, true},
                    TargetCase{"tcp://[::1]:65535", PortTarget::Kind::kRawTcp, "::1", 65535, true},
                    TargetCase{"tcp://10.0.0.7", PortTarget::Kind::kRawTcp, "", 0, false},
                    TargetCase{"tcp://10.0.0.7:0", PortTarget::Kind::kRawTcp, "", 0, false},
                    TargetCase{"tcp://10.0.0.7:70000", PortTarget::Kind::kRawTcp, "", 0, false},
                    TargetCase{"tcp://10.0.0.7:+80", PortTarget::Kind::kRawTcp, "", 0, false},
                    TargetCase{"rfc2217://:2000", PortTarget::Kind::kRfc2217, "", 0, false},
                    TargetCase{"rfc2217://::1:2000", PortTarget::Kind::kRfc2217, "", 0, false}));

TEST(PortTargetForPort, ReadsTheComNumbersMapping) {
  const testing_support::ScopedEnvironmentVariable com4("QUORVA_COM4", "rfc2217://127.0.0.1:2003");
  EXPECT_EQ(PortTargetForPort(3).kind, PortTarget::Kind::kRfc2217);
  EXPECT_EQ(DeviceNameForPort(3), "rfc2217://127.0.0.1:2003");
}

#ifndef Q_OS_WIN
// [Ports] in quorva-serve.ini maps a COM number where QUORVA_COMn is not set; what the window
// names as the mapping follows the same order.
TEST(DeviceNameForPort, TakesThePortsSectionWhereTheVariableIsNotSet) {
  // The keys are COM numbers, not indexes: key 3 serves index 2. The first member is the text
  // PortMappedBy returns when the map decides.
  const PortMap map{"[Ports] in /srv/quorva-serve.ini",
                    {{1, "/dev/ttyUSB0"}, {3, "rfc2217://10.0.0.5:4001"}}};
  struct Case {
    int portIndex;
    const char* variable;  // QUORVA_COM<index + 1>; nullptr: not set
    const char* device;
    const char* mappedBy;
  };
  const Case cases[] = {
      {0, nullptr, "/dev/ttyUSB0", "[Ports] in /srv/quorva-serve.ini"},
      {0, "/dev/pts/4", "/dev/pts/4", "QUORVA_COM1"},
      {0, "", "/dev/ttyUSB0", "[Ports] in /srv/quorva-serve.ini"},
      {2, nullptr, "rfc2217://10.0.0.5:4001", "[Ports] in /srv/quorva-serve.ini"},
      {1, nullptr, "/dev/ttyS1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portIndex);
    const QByteArray variable = "QUORVA_COM" + QByteArray::number(c.portIndex + 1);
    const testing_support::ScopedEnvironmentVariable scoped(variable, c.variable);
    EXPECT_EQ(DeviceNameForPort(c.portIndex, map).toStdString(), c.device);
    EXPECT_EQ(PortMappedBy(c.portIndex, map).toStdString(), c.mappedBy);
  }
  // The map counts only for the call it is passed to; without it index 0 gets the built-in name
  // again.
  EXPECT_EQ(DeviceNameForPort(0).toStdString(), "/dev/ttyS0") << "no map in use: as ever";
}
#endif

}  // namespace
}  // namespace quorva
