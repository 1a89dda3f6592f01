// The serial component over a simulated USB adapter whose own transmit buffer (256 bytes) does not
// show in the driver's output queue, in virtual time: what a real adapter hides, hidden here too.

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <memory>
#include <string>

#include "serial/QtSerialComponent.h"
#include "sim/SimAdapterDriver.h"
#include "sim/SimClock.h"
#include "sim/SimHub.h"

namespace quorva {
namespace {

using sim::Ticks;

constexpr int kAdapterBuffer = 256;

QByteArray Program(int bytes) {
  QByteArray text;
  for (int n = 10; text.size() < bytes; n += 10) text += "N" + QByteArray::number(n) + " X1.5\r\n";
  text.truncate(bytes);
  return text;
}

class AdapterLine : public testing::TestWithParam<const char*> {
 protected:
  AdapterLine() {
    sim::ApplyFraming(port_, framing_);
    port_.SetFlowMode(serial_code::kFlowXonXoff);
    port_.SetOpen(true);
    port_.SetDtrLine(true);
    port_.SetRtsLine(true);
  }

  // A sender waiting on the queue, looking at it on every yield.
  void SendUntil(Ticks until) {
    while (clock_.Elapsed() < until) {
      port_.OutCount();
      clock_.Yield();
    }
  }
  int ArrivalsBetween(Ticks from, Ticks to) const {
    int count = 0;
    for (const sim::ReceivedByte& byte : line_.Cnc().Received()) {
      count += byte.at > from && byte.at <= to ? 1 : 0;
    }
    return count;
  }

  sim::SimClock clock_;
  ClockScope scope_{clock_};
  sim::SimHub hub_{clock_};
  const sim::Framing framing_ = sim::Framing::Of(GetParam());
  sim::SimLine& line_ = hub_.Connect(0, framing_);
  QtSerialComponent port_{std::make_unique<sim::SimAdapterDriver>(hub_, kAdapterBuffer), clock_};
};

INSTANTIATE_TEST_SUITE_P(Rates, AdapterLine, testing::Values("1200 8N1", "9600 8N1", "115200 8N1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = std::string("At") + info.param;
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

// The CNC's Xoff starts at the moment of each hold (it sends nothing else), at phases spread over a
// character. What reaches it after that is what the component had handed over ahead of the line
// when the Xoff arrived, and what was on the wire meanwhile.
TEST_P(AdapterLine, AfterTheCncsXoffAtMostTwoMillisecondsOfLineTimeAndTwoCharactersArrive) {
  const Ticks frame = framing_.FrameTicks();
  const double allowed = 0.002 / sim::ToSeconds(frame) + 2;
  const QByteArray program = Program(12'000);  // more than the holds leave time for
  port_.SendText(program);
  for (int hold = 0; hold < 6; ++hold) {
    SCOPED_TRACE(hold);
    const Ticks heldAt = clock_.Elapsed() + sim::Milliseconds(40) + hold * frame / 6;
    const Ticks releasedAt = heldAt + sim::Milliseconds(60);
    SendUntil(heldAt);
    ASSERT_GT(ArrivalsBetween(heldAt - 2 * frame - sim::Milliseconds(1), heldAt), 0)
        << "the line was busy when the CNC held it";
    line_.Cnc().HoldFor(60, sim::HoldBy::kXoff);
    SendUntil(releasedAt);
    EXPECT_LE(ArrivalsBetween(heldAt, releasedAt), allowed);
  }
  const QByteArray kept = line_.Cnc().KeptBytes();
  EXPECT_EQ(kept, program.first(kept.size())) << "nothing lost or sent twice";
}

// The queue reads empty only once the last stop bit has left the adapter, and promptly then.
TEST_P(AdapterLine, TheQueueEmptiesWhenTheLastStopBitHasGone) {
  const QByteArray block = Program(300);
  port_.SendText(block);
  while (port_.OutCount() > 0) clock_.Yield();
  const Ticks emptied = clock_.Elapsed();
  ASSERT_EQ(line_.Cnc().KeptBytes(), block);
  const Ticks lastStopBitEnds =
      line_.Cnc().Received().back().at + (2 * framing_.stopBits - 1) * framing_.BitTicks() / 2;
  EXPECT_GE(emptied, lastStopBitEnds);
  EXPECT_LE(emptied, lastStopBitEnds + sim::SimClock::kDefaultYieldStep);
}

}  // namespace
}  // namespace quorva
