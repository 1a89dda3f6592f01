#pragma once

#include <map>
#include <memory>
#include <set>

#include "sim/Framing.h"
#include "sim/SimClock.h"
#include "sim/SimLine.h"

namespace quorva::sim {

// The PC's COM ports in a test: which has a cable to a virtual CNC, which another program holds.
// Its lines move with the virtual clock. It must outlive the simulated components that use it.
class SimHub {
 public:
  explicit SimHub(SimClock& clock);
  ~SimHub();
  SimHub(const SimHub&) = delete;
  SimHub& operator=(const SimHub&) = delete;

  SimClock& Clock() { return clock_; }

  // Cables a CNC at the given framing to the port with that index (COM1 = 0). Raises
  // std::logic_error when one is there already.
  SimLine& Connect(int portIndex, const Framing& cncFraming);
  // The line at that port, nullptr when none is.
  SimLine* LineAt(int portIndex);

  // A port another program has open: opening it fails.
  void SetBusy(int portIndex, bool busy);
  bool IsBusy(int portIndex) const { return busy_.contains(portIndex); }

 private:
  SimClock& clock_;
  int followId_;
  std::map<int, std::unique_ptr<SimLine>> lines_;
  std::set<int> busy_;
};

}  // namespace quorva::sim
