#pragma once

#include <QString>

#include "serial/SerialComponent.h"

namespace quorva {

// What the operator is told when the port goes away in the middle of a send or a receive: one
// text for both, so the same fault reads the same way whichever way the program was going.
QString PortLostText(const QString& reason);
QString PortLostText(const SerialError& error);

// What the operator is told when a send or a receive finds the machine's port not open (it failed
// to open, or went away since).
inline const QString kPortNotOpenText =
    QStringLiteral("The selected PC Com port is not open/available");

}  // namespace quorva
