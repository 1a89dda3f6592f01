/*
 * Turns a COM number into the device or network target it stands for. MappedText looks for a
 * mapping, DeviceNameForPort falls back to the system's own name, and ReadPortTarget splits the
 * text into kind, host and port. The overloads without a map use the one held by ProcessPortMap,
 * which stays empty until UsePortMap fills it, so that call belongs before the first lookup.
 */
#include "serial/PortNames.h"

#include <QByteArray>
#include <algorithm>
#include <utility>

namespace quorva {

namespace {

// Takes the index, so 0 gives QUORVA_COM1.
QByteArray MappingVariable(int portIndex) {
  return QByteArrayLiteral("QUORVA_COM") + QByteArray::number(portIndex + 1);
}

// The environment's mapping wins over the file's, as it did before there was a file.
QString MappedText(int portIndex, const PortMap& map) {
  const QString named = qEnvironmentVariable(MappingVariable(portIndex).constData());
  // A variable set to nothing counts as not set, and the map is asked.
  if (!named.isEmpty()) return named;
  const auto entry = map.byComNumber.find(portIndex + 1);
  return entry != map.byComNumber.end() ? entry->second : QString();
}

PortMap& ProcessPortMap() {
  static PortMap map;
  return map;
}

constexpr struct {
  const char* prefix;
  PortTarget::Kind kind;
} kSchemes[] = {
    {"rfc2217://", PortTarget::Kind::kRfc2217},
    {"tcp://", PortTarget::Kind::kRawTcp},
};

// "host:port" or "[v6 address]:port".
void ReadHostAndPort(const QString& address, PortTarget& target) {
  const QString example = QStringLiteral(" (write it as host:port, e.g. 192.168.1.50:4001)");
  // The last colon separates the port, so "[::1]:4001" splits into "[::1]" and "4001".
  const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
  if (colon < 0) {
    target.problem = QStringLiteral("%1 names no TCP port%2").arg(target.text, example);
    return;
  }
  QString host = address.left(colon);
  const QString port = address.mid(colon + 1);
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
    host = host.mid(1, host.size() - 2);
  } else if (host.contains(QLatin1Char(':'))) {
    target.problem =
        QStringLiteral("%1: an IPv6 address goes in brackets, e.g. [::1]:4001").arg(target.text);
    return;
  }
  bool isNumber = false;
  const uint number = port.toUInt(&isNumber);
  // toUInt also accepts spaces around a number, so the digits are checked separately.
  const bool digitsOnly = !port.isEmpty() && std::all_of(port.begin(), port.end(), [](QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
  });
  if (host.isEmpty() || host.contains(QLatin1Char('/'))) {
    target.problem = QStringLiteral("%1 names no host%2").arg(target.text, example);
  } else if (!isNumber || !digitsOnly || number < 1 || number > 65535) {
    target.problem =
        QStringLiteral("%1: \"%2\" is no TCP port (1 to 65535)").arg(target.text, port);
  } else {
    // Host and port are filled only when both are usable; otherwise they stay empty and 0, and
    // problem says why.
    target.host = host;
    target.port = static_cast<quint16>(number);
  }
}

}  // namespace

PortTarget ReadPortTarget(const QString& text) {
  PortTarget target;
  target.text = text;
  for (const auto& scheme : kSchemes) {
    const QLatin1StringView prefix(scheme.prefix);
    if (!text.startsWith(prefix, Qt::CaseInsensitive)) continue;
    // Set before the address is read, so a malformed network target stays a network target with a
    // problem and is not taken for a device.
    target.kind = scheme.kind;
    ReadHostAndPort(text.mid(prefix.size()), target);
    break;
  }
  return target;
}

QString DeviceNameForPort(int portIndex, const PortMap& map) {
  if (portIndex < 0) return {};
  const int com = portIndex + 1;
  const QString named = MappedText(portIndex, map);
#ifdef Q_OS_WIN
  // COMn is COMn, unless it is mapped to a device server.
  if (ReadPortTarget(named).IsNetwork()) return named;
  // Other mappings have no effect on Windows.
  return QStringLiteral("COM%1").arg(com);
#else
  if (!named.isEmpty()) return named;
  // COM2, index 1, becomes /dev/ttyS1.
  return QStringLiteral("/dev/ttyS%1").arg(com - 1);
#endif
}

QString DeviceNameForPort(int portIndex) {
  return DeviceNameForPort(portIndex, UsedPortMap());
}

QString PortMappedBy(int portIndex, const PortMap& map) {
  if (portIndex < 0) return {};
  // Asks in the same order as MappedText, so the variable is named when both map the number.
  if (!qEnvironmentVariable(MappingVariable(portIndex).constData()).isEmpty()) {
    return QString::fromLatin1(MappingVariable(portIndex));
  }
  if (map.byComNumber.count(portIndex + 1) != 0) return map.origin;
  return {};
}

QString PortMappedBy(int portIndex) {
  return PortMappedBy(portIndex, UsedPortMap());
}

void UsePortMap(PortMap map) {
  // References handed out by UsedPortMap stay valid and show the new contents.
  ProcessPortMap() = std::move(map);
}

const PortMap& UsedPortMap() {
  return ProcessPortMap();
}

PortTarget PortTargetForPort(int portIndex, const PortMap& map) {
  return ReadPortTarget(DeviceNameForPort(portIndex, map));
}

PortTarget PortTargetForPort(int portIndex) {
  return PortTargetForPort(portIndex, UsedPortMap());
}

}  // namespace quorva
