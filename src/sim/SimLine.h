#pragma once

#include <functional>

#include "sim/Framing.h"
#include "sim/PortEnd.h"
#include "sim/SimTime.h"
#include "sim/VirtualCnc.h"
#include "sim/Wire.h"

namespace quorva::sim {

// A cable from one of the PC's COM ports to a virtual CNC: two wires, the PC's end and the
// control. Time on the line moves only forward, as the virtual clock does; everything on it happens
// in time order, and at one instant receivers sample first, then the control does its own work,
// then transmitters start characters.
class SimLine {
 public:
  SimLine(int portIndex, const Framing& cncFraming, Ticks now);
  SimLine(const SimLine&) = delete;
  SimLine& operator=(const SimLine&) = delete;

  int PortIndex() const { return portIndex_; }
  Ticks Now() const { return now_; }
  VirtualCnc& Cnc() { return cnc_; }
  const VirtualCnc& Cnc() const { return cnc_; }
  PortEnd& ProgramEnd() { return program_; }
  const PortEnd& ProgramEnd() const { return program_; }

  // Moves everything on the line up to and including the given moment.
  void AdvanceTo(Ticks at);

  // A USB adapter pulled out: the component that has the port open loses it, and the port cannot
  // be opened until the line is plugged in again.
  void Unplug();
  void Plug() { plugged_ = true; }
  bool IsPlugged() const { return plugged_; }

  // Makes the port raise an error on every line setting made while it is open.
  void SetRefusesSettings(bool refuses) { refusesSettings_ = refuses; }
  bool RefusesSettings() const { return refusesSettings_; }

  // The component that opens the port takes the line; it is told when the line is lost.
  bool IsTaken() const { return taken_; }
  void Take(std::function<void()> onLost);
  void Give();

 private:
  int portIndex_;
  Ticks now_;
  Wire toCnc_;
  Wire toProgram_;
  PortEnd program_;
  VirtualCnc cnc_;
  bool plugged_ = true;
  bool refusesSettings_ = false;
  bool taken_ = false;
  std::function<void()> onLost_;
};

}  // namespace quorva::sim
