// The rules that hold and release a control sending a program, on the program's serial component
// over a scripted driver: what goes out (Xoff, Xon), where RTS stands, and when what waits is
// given up.

#include <gtest/gtest.h>

#include <QByteArray>
#include <memory>
#include <string>
#include <vector>

#include "serial/QtSerialComponent.h"
#include "serial/ReceiveLimits.h"
#include "serial/ReceivePacer.h"
#include "support/FakeSerialDriver.h"
#include "support/StepClock.h"

namespace quorva {
namespace {

// What happens on the line, in order.
struct Event {
  enum Kind { kArrive, kRead, kPace, kReleaseWhenDrained, kRestart } kind;
  int bytes = 0;  // kArrive: bytes the control sends; kRead: bytes read out (all when 0)
};

struct PacerCase {
  const char* name;
  std::vector<Event> events;
  QByteArray sent;  // what the pacer sent the control
  bool rts;         // RTS at the end
  bool overflow;    // a Pace asked for what waits to be given up
};

void PrintTo(const PacerCase& c, std::ostream* out) {
  *out << c.name;
}

Event Arrive(int bytes) {
  return {Event::kArrive, bytes};
}
Event Read(int bytes = 0) {
  return {Event::kRead, bytes};
}
const Event kPace{Event::kPace};
const Event kReleaseWhenDrained{Event::kReleaseWhenDrained};
const Event kRestart{Event::kRestart};

constexpr int kHold = ReceiveLimits::kHoldAbove;
constexpr int kAllowance = ReceivePacer::kHeldArrivalAllowance;

class ReceivePacing : public testing::TestWithParam<PacerCase> {
 protected:
  ReceivePacing() {
    driver_.pseudoTerminal = true;  // what the pacer sends goes straight to the driver
    ApplyReceiveLimits(port_);
    port_.SetFlowMode(serial_code::kFlowNone);  // a receive paces the control itself
    port_.SetOpen(true);
  }

  StepClock clock_;
  ClockScope scope_{clock_};
  std::unique_ptr<FakeSerialDriver> owned_ = std::make_unique<FakeSerialDriver>();
  FakeSerialDriver& driver_ = *owned_;
  QtSerialComponent port_{std::move(owned_), clock_};
  ReceivePacer pacer_{port_};
};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivePacing,
    testing::Values(
        PacerCase{"ARestartReleasesWithAnXonTheControlCannotMiss", {kRestart}, "\x11", true, false},
        PacerCase{"HeldByRtsAndXoffAboveTheHighLimit",
                  {kRestart, Arrive(kHold), kPace, Arrive(1), kPace},
                  "\x11\x13",
                  false,
                  false},
        PacerCase{"AHoldIsSentOnceHoweverOftenItIsPaced",
                  {kRestart, Arrive(kHold + 1), kPace, kPace, Arrive(100), kPace},
                  "\x11\x13",
                  false,
                  false},
        PacerCase{
            "NotReleasedWhileInputWaitsAboveTheLowLimit",
            {kRestart, Arrive(kHold + 1), kPace, Read(kHold + 1), Arrive(300), kReleaseWhenDrained},
            "\x11\x13",
            false,
            false},
        PacerCase{"ReleasedByRtsAndXonOnceTheInputIsReadOut",
                  {kRestart, Arrive(kHold + 1), kPace, Read(), kReleaseWhenDrained},
                  "\x11\x13\x11",
                  true,
                  false},
        // A burst that piled up before the hold could reach the control is all kept.
        PacerCase{"AControlLateToStopIsKeptWithinTheAllowance",
                  {kRestart, Arrive(kHold + 1), kPace, Arrive(kAllowance - 2048), kPace},
                  "\x11\x13",
                  false,
                  false},
        PacerCase{"AControlThatIgnoresTheHoldLosesWhatWaits",
                  {kRestart, Arrive(kHold + 1), kPace, Arrive(kAllowance + 1), kPace},
                  "\x11\x13",
                  false,
                  true},
        // What was read out after the hold counts as sent after it too.
        PacerCase{"ReadingDoesNotHideAControlThatSendsOn",
                  {kRestart, Arrive(kHold + 1), kPace, Arrive(kAllowance / 2), Read(),
                   Arrive(kAllowance / 2 + 8000), kPace},
                  "\x11\x13",
                  false,
                  true},
        // Past the discard mark alone, without a hold ignored, nothing is given up.
        PacerCase{"ManyBytesWaitingFromAReleasedControlAreKept",
                  {kRestart, Arrive(ReceivePacer::kDiscardAbove + 500), kPace},
                  "\x11\x13",
                  false,
                  false}),
    [](const testing::TestParamInfo<PacerCase>& info) { return std::string(info.param.name); });

TEST_P(ReceivePacing, HoldsReleasesAndGivesUpAsTheRulesSay) {
  const PacerCase& c = GetParam();
  bool overflow = false;
  for (const Event& event : c.events) {
    switch (event.kind) {
      case Event::kArrive:
        driver_.Receive(QByteArray(event.bytes, 'N'));
        break;
      case Event::kRead: {
        QByteArray text;
        port_.ReadInput(text);
        // A partial read puts the rest back, as a receive that has not yet taken it all.
        if (event.bytes > 0 && event.bytes < text.size()) {
          driver_.Receive(text.mid(event.bytes));
          text.truncate(event.bytes);
        }
        pacer_.NoteRead(text.size());
        break;
      }
      case Event::kPace:
        overflow = pacer_.Pace() || overflow;
        break;
      case Event::kReleaseWhenDrained:
        pacer_.ReleaseWhenDrained();
        break;
      case Event::kRestart:
        pacer_.Restart();
        break;
    }
    clock_.Idle();  // a moment passes: the component hands the driver what it queued
  }
  EXPECT_EQ(driver_.written, c.sent);
  EXPECT_EQ(driver_.rts, c.rts);
  EXPECT_EQ(pacer_.SenderReleased(), c.rts);
  EXPECT_EQ(overflow, c.overflow);
}

// A port that is closed or failing cannot tell the control anything: the pacer's state stays.
TEST(ReceivePacer, AClosedPortLeavesTheStateAsItWas) {
  StepClock clock;
  ClockScope scope(clock);
  QtSerialComponent port(std::make_unique<FakeSerialDriver>(), clock);
  ReceivePacer pacer(port);
  pacer.SetSenderReleased(true);
  EXPECT_FALSE(pacer.SenderReleased());
}

}  // namespace
}  // namespace quorva
