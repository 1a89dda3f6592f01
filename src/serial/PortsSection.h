#pragma once

#include <QString>
#include <QStringList>

#include "serial/PortNames.h"

namespace quorva {

// The section of quorva-serve.ini that maps COM numbers to devices, read by the window and the
// service alike. No line of the service may take its name.
inline constexpr char kPortsSection[] = "Ports";

// Whether a section of quorva-serve.ini is the [Ports] section (in any letter case).
bool IsPortsSection(const QString& section);

// The [Ports] section of the file at configPath: COM1=/dev/ttyUSB0, COM2=rfc2217://host:4001, ...
// An entry that cannot be used is left out and said in problems, naming the key to mend. A file
// or a section that is not there gives an empty map, without a problem.
PortMap ReadPortsSection(const QString& configPath, QStringList& problems);

}  // namespace quorva
