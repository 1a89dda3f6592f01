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
INSTANTIATE_TEST_SUITE_P(Posix, DeviceNameForPortTest,
                         testing::Values(NameCase{0, nullptr, "/dev/ttyS0"},
                                         NameCase{5, nullptr, "/dev/ttyS5"},
                                         NameCase{2, "/dev/ttyUSB0", "/dev/ttyUSB0"},
                                         NameCase{0, "/dev/pts/7", "/dev/pts/7"},
                                         NameCase{1, "", "/dev/ttyS1"}, NameCase{-1, nullptr, ""}));
#endif

}  // namespace
}  // namespace quorva
