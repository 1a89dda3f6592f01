#pragma once

#include <QString>
#include <QtGlobal>
#include <map>

namespace quorva {

// COM numbers mapped to devices by the [Ports] section of quorva-serve.ini (COM1=/dev/ttyUSB0).
// The window and the service read the same section, so a COM number is one device for both.
struct PortMap {
  QString origin;                      // "[Ports] in /path/quorva-serve.ini"; empty: no section
  std::map<int, QString> byComNumber;  // 1 for COM1: the device or network target as written
};

// The device that COM number (portIndex + 1) stands for. On Windows COMn is COMn. Elsewhere the
// environment variable QUORVA_COMn names the device when it is set (a USB adapter, a virtual
// port), else the map's entry for COMn, else COMn is /dev/ttyS<n-1>. On every system a mapping
// may name a port of a serial device server instead (rfc2217://host:port or tcp://host:port),
// given back as it is written. Empty for an index below 0.
QString DeviceNameForPort(int portIndex, const PortMap& map);

// The same with the map this process uses (UsePortMap).
QString DeviceNameForPort(int portIndex);

// What maps COM number (portIndex + 1): "QUORVA_COM2" when that variable is set, the map's origin
// when it has an entry for the number, else empty (the system's own name).
QString PortMappedBy(int portIndex, const PortMap& map);
QString PortMappedBy(int portIndex);

// The map this process uses from now on: the window's, read at its start.
void UsePortMap(PortMap map);
const PortMap& UsedPortMap();

// What a COM number stands for: a serial device of this computer, or a port of a serial device
// server on the network, reached by Telnet with the COM port option (RFC 2217), which carries the
// port settings and lines, or by a raw TCP byte stream, where the settings stay on the server.
struct PortTarget {
  enum class Kind { kDevice, kRfc2217, kRawTcp };

  Kind kind = Kind::kDevice;
  QString text;      // the device, or the network target as written ("rfc2217://host:4001")
  QString host;      // network: the server's name or address, without brackets
  quint16 port = 0;  // network: its TCP port
  QString problem;   // network: why the text names no usable host and port; empty when it does

  bool IsNetwork() const { return kind != Kind::kDevice; }
  bool operator==(const PortTarget&) const = default;
};

// Reads a mapping's text: "rfc2217://host:port" and "tcp://host:port" (the scheme in any case; an
// IPv6 address in brackets, "[::1]:4001") are network ports, anything else a device.
PortTarget ReadPortTarget(const QString& text);

// What COM number (portIndex + 1) stands for.
PortTarget PortTargetForPort(int portIndex, const PortMap& map);
PortTarget PortTargetForPort(int portIndex);

}  // namespace quorva
