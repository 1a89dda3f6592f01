#pragma once

#include <QString>

namespace quorva {

// The port-scan side of the receive machinery: how a scan runs its ports around the editor, and
// what it does on each tick. The receive machinery knows the scan only through this; the port
// scan, which drives the receive machinery, implements it.
class ScanDriver {
 public:
  virtual ~ScanDriver() = default;
  // Opens the scan ports, shows the editor until it is closed, closes them again.
  virtual void RunScan() = 0;
  // One tick of the scan.
  virtual void ScanStep() = 0;
  // The port and setting the scan found or had under test last, for the transfer log.
  virtual QString ScanResultText() const = 0;
};

}  // namespace quorva
