#include "serial/PortNames.h"

#include <QtGlobal>

namespace quorva {

QString DeviceNameForPort(int portIndex) {
  if (portIndex < 0) return {};
  const int com = portIndex + 1;
#ifdef Q_OS_WIN
  return QStringLiteral("COM%1").arg(com);
#else
  const QByteArray variable = QByteArrayLiteral("QUORVA_COM") + QByteArray::number(com);
  const QString named = qEnvironmentVariable(variable.constData());
  if (!named.isEmpty()) return named;
  return QStringLiteral("/dev/ttyS%1").arg(portIndex);
#endif
}

}  // namespace quorva
