/*
 * Words a lost connection for the operator; the SerialError form passes its message to the QString
 * form.
 */
#include "serial/PortLostText.h"

namespace quorva {

QString PortLostText(const QString& reason) {
  return QStringLiteral("The connection to the port was lost during the transfer: %1").arg(reason);
}

QString PortLostText(const SerialError& error) {
  return PortLostText(QString::fromStdString(error.what()));
}

}  // namespace quorva
