#pragma once

#include <QString>
#include <QtGlobal>

namespace quorva {

// The device that COM number (portIndex + 1) stands for. On Windows COMn is COMn. Elsewhere the
// environment variable QUORVA_COMn names the device when it is set (a USB adapter, a virtual
// port), else COMn is /dev/ttyS<n-1>. On every system QUORVA_COMn may name a port of a serial
// device server instead (rfc2217://host:port or tcp://host:port), given back as it is written.
// Empty for an index below 0.
QString DeviceNameForPort(int portIndex);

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
PortTarget PortTargetForPort(int portIndex);

}  // namespace quorva
