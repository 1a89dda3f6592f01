#pragma once

#include <functional>

#include "common/Clock.h"
#include "sim/Framing.h"
#include "sim/SimClock.h"
#include "sim/SimHub.h"
#include "sim/SimLine.h"
#include "sim/SimSerialPort.h"
#include "sim/VirtualCnc.h"

namespace quorva::sim {

// The usual set-up of a test: a virtual clock installed as the program's clock, a CNC at the given
// framing cabled to a COM port, and a simulated serial component on that port, open at the same
// framing without flow control, DTR and RTS raised:
//
//   SimBench bench(Framing::Of("9600 7E1"));
//   bench.Cnc().Buffer(256, 200, 50).ReadsAt(100).PacesBy(CncPacing::kXonXoff);
//   bench.Port().SetFlowMode(serial_code::kFlowXonXoff);
//   bench.Port().SendText(program);
//   ASSERT_TRUE(bench.RunUntil([&] { return bench.Port().OutCount() == 0; }, 60'000));
//   EXPECT_EQ(bench.Cnc().KeptBytes(), program);
class SimBench {
 public:
  explicit SimBench(const Framing& framing = Framing{}, int portIndex = 0);

  SimClock& Clock() { return clock_; }
  SimHub& Hub() { return hub_; }
  SimLine& Line() { return line_; }
  VirtualCnc& Cnc() { return line_.Cnc(); }
  SimSerialPort& Port() { return port_; }

  Ticks Elapsed() const { return clock_.Elapsed(); }

  // Lets the given time pass as a waiting program does, a millisecond per pass (or less, to land
  // exactly), with tickers and test actions running.
  void RunFor(int ms);
  // Lets time pass until done() holds, checking it before each pass; false if it still does not
  // hold once timeoutMs have passed.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs);

 private:
  void RunTo(Ticks until);

  SimClock clock_;
  ClockScope clockScope_;
  SimHub hub_;
  SimLine& line_;
  SimSerialPort port_;
};

}  // namespace quorva::sim
