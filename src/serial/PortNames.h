#pragma once

#include <QString>

namespace quorva {

// The device that COM number (portIndex + 1) stands for. On Windows COMn is COMn. Elsewhere the
// environment variable QUORVA_COMn names the device when it is set (a USB adapter, a virtual
// port), else COMn is /dev/ttyS<n-1>. Empty for an index below 0.
QString DeviceNameForPort(int portIndex);

}  // namespace quorva
