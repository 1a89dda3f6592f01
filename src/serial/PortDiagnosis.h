#pragma once

#include <QString>
#include <QStringList>

namespace quorva {

// What stands behind a COM number that could not be opened, found out by looking at the device
// as the system sees it, and what a setter can do about it.
struct PortDiagnosis {
  enum class Cause {
    kOpens,         // the device opens: the failure lies elsewhere (settings, a lost line)
    kMissing,       // no such device
    kNotADevice,    // a file or folder, not a serial device
    kNoPermission,  // the user may not open it
    kBusy,          // another program holds it
    kOther,         // the system refused it for another reason
    kNetwork,       // a port of a serial device server on the network (rfc2217:// or tcp://)
  };

  int com = 0;           // 1 for COM1
  QString device;        // the device COMn stands for, e.g. /dev/ttyS1
  QString mappedBy;      // what names the device: "QUORVA_COM2", "[Ports] in FILE", else empty
  QString portMap;       // the [Ports] section the window read, "[Ports] in FILE"; empty: none
  Cause cause = Cause::kOpens;
  QString systemReason;  // the system's own words, e.g. "No such file or directory"
  QString holder;        // for kBusy: the program holding the device, e.g. "minicom (process 812)"
  QString group;         // for kNoPermission: the group that may open the device, e.g. "dialout"
  QStringList present;   // for kMissing: the serial devices this computer has
  QString mode;          // for kNetwork: "Telnet with RFC 2217" or "raw TCP"
  QString protocol;      // for kNetwork, shorter: "RFC 2217" or "raw TCP"
};

// Looks at the device that COM number (portIndex + 1) stands for: whether it exists, is a serial
// device, may be opened, and who holds it. Opens it for a moment to find out, so it is only asked
// when the program's own open has failed or the setup dialog shows the port. A network port is
// only named: connecting to find out would take the server's port from whoever uses it.
PortDiagnosis DiagnosePort(int portIndex);

// The serial devices this computer has: /dev/ttyS* that have a UART behind them, USB adapters
// (/dev/ttyUSB*, /dev/ttyACM*) and their stable names under /dev/serial/by-id.
QStringList SerialDevicesPresent();

// The operator's explanation of a port that failed: the device tried, the reason the program was
// given (failure), and what to do about the cause.
QString ExplainPortFailure(const PortDiagnosis& diagnosis, const QString& failure);

// One short line for the setup dialog: the device the COM number maps to and whether it can be
// opened, e.g. "/dev/ttyS1: no such device".
QString DescribePortStatus(const PortDiagnosis& diagnosis);

}  // namespace quorva
