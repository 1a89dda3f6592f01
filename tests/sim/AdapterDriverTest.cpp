#include <gtest/gtest.h>

#include <QByteArray>

#include "sim/SimAdapterDriver.h"
#include "sim/SimClock.h"
#include "sim/SimHub.h"

namespace quorva::sim {
namespace {

// What makes the adapter worth simulating: its own buffer is out of the driver's count, so the
// driver's queue reads empty while hundreds of bytes are still to go out at the line rate.
TEST(SimAdapterDriver, ItsQueueLeavesOutTheAdaptersBufferWhichDrainsAtTheLineRate) {
  SimClock clock;
  SimHub hub(clock);
  SimLine& line = hub.Connect(0, Framing::Of("9600 8N1"));
  SimAdapterDriver driver(hub, 256);
  ASSERT_TRUE(driver.Open(0, {.bitsPerSecond = 9600}));
  const Ticks character = Framing::Of("9600 8N1").FrameTicks();

  const QByteArray program(300, 'x');
  ASSERT_EQ(driver.Write(program.constData(), program.size()), 300);
  EXPECT_EQ(driver.OutputQueued(), 300 - 256);
  clock.Pass(44 * character);
  EXPECT_EQ(driver.OutputQueued(), 0);
  EXPECT_EQ(line.Cnc().ReceivedBytes().size(), 44) << "256 more are in the adapter";

  clock.Pass(256 * character);
  EXPECT_EQ(line.Cnc().ReceivedBytes(), program);
}

}  // namespace
}  // namespace quorva::sim
