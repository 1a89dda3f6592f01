#include <gtest/gtest.h>

#include <vector>

#include "sim/SimBench.h"

namespace quorva::sim {
namespace {

void PassTo(SimBench& bench, Ticks at) {
  bench.Clock().Pass(at - bench.Elapsed());
}

QByteArray Program(int bytes) {
  QByteArray text;
  for (int n = 10; text.size() < bytes; n += 10)
    text += "N" + QByteArray::number(n) + " G01 X1.5\r\n";
  text.truncate(bytes);
  return text;
}

int ArrivalsBetween(const VirtualCnc& cnc, Ticks from, Ticks to) {
  int count = 0;
  for (const ReceivedByte& byte : cnc.Received()) count += byte.at > from && byte.at < to ? 1 : 0;
  return count;
}

struct Hold {
  int flowMode;
  HoldBy by;
  // Bytes that still reach the control once it holds the line; the first arrival after release.
  int overrun;
  Ticks firstAfterRelease;
};

class HeldByTheCnc : public testing::TestWithParam<Hold> {};

// At 9600 8N1 a character takes 9600 ticks and is sampled 9120 ticks after it starts. The hold
// comes at 500 ms, exactly as character 480 starts.
// - By Xoff: the control's Xoff is sampled at the port 9120 ticks later; character 480 is on the
//   wire and finishes (1 byte), 481 waits. The Xon at 3.5 s reaches the port 9120 ticks later and
//   481 starts at once, arriving 9120 ticks after that.
// - By RTS: CTS falls as 480 starts, so 480 goes (1 byte); when RTS rises at 3.5 s, 481 starts.
TEST_P(HeldByTheCnc, NothingMoreArrivesUntilReleasedAndThenEverything) {
  const Hold& hold = GetParam();
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Port().SetFlowMode(hold.flowMode);
  const QByteArray program = Program(2000);
  bench.Port().SendText(program);
  const Ticks holdAt = Milliseconds(500);
  const Ticks releaseAt = holdAt + Milliseconds(3000);

  PassTo(bench, holdAt);
  bench.Cnc().HoldFor(3000, hold.by);
  bench.RunFor(1000);
  const int waiting = bench.Port().OutCount();
  PassTo(bench, releaseAt - 1);
  EXPECT_EQ(bench.Port().OutCount(), waiting);
  EXPECT_EQ(ArrivalsBetween(bench.Cnc(), holdAt, releaseAt), hold.overrun);

  ASSERT_TRUE(bench.RunUntil([&] { return bench.Port().OutCount() == 0; }, 3000));
  bench.RunFor(5);
  EXPECT_EQ(bench.Cnc().KeptBytes(), program);
  const std::vector<ReceivedByte>& received = bench.Cnc().Received();
  EXPECT_EQ(received[481].at, hold.firstAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(FlowModes, HeldByTheCnc,
                         testing::Values(Hold{serial_code::kFlowXonXoff, HoldBy::kXoff, 1,
                                              Milliseconds(3500) + 9120 + 9120},
                                         Hold{serial_code::kFlowRtsCts, HoldBy::kRts, 1,
                                              Milliseconds(3500) + 9120}),
                         [](const testing::TestParamInfo<Hold>& info) {
                           return info.param.by == HoldBy::kXoff ? "XonXoff" : "RtsCts";
                         });

TEST(HeldByTheCnc, APortWithoutFlowControlSendsStraightOn) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Cnc().Hold(HoldBy::kXoff);
  bench.Cnc().Hold(HoldBy::kRts);
  bench.Port().SendText(Program(100));
  bench.RunFor(200);
  EXPECT_EQ(bench.Cnc().KeptBytes(), Program(100));
}

// A control that takes 10 bytes a second into a 256-byte buffer, sent 1000 bytes at 9600 8N1
// (one every 9600 ticks, the first sampled at 9120). It takes the first byte as it arrives and
// then one every 921600 ticks, 11 in all before the last byte arrives at 9599520: bytes 0 to 256
// and one after each later read fit, 267 in all; the other 733 are lost.
TEST(CncBuffer, AControlThatDoesNotHoldThePcOverruns) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Cnc().Buffer(256, 200, 50).ReadsAt(10);
  const QByteArray program = Program(1000);
  bench.Port().SendText(program);
  bench.RunFor(1100);
  EXPECT_EQ(bench.Cnc().Overruns(), 733);
  const QByteArray kept = bench.Cnc().KeptBytes();
  EXPECT_EQ(kept.size(), 267);
  EXPECT_TRUE(kept.startsWith(program.left(257)));
  EXPECT_EQ(bench.Cnc().ReceivedBytes(), program);
}

struct Pacing {
  CncPacing pacing;
  int flowMode;
};

class DripFeed : public testing::TestWithParam<Pacing> {};

// A FANUC control at 9600 7E1 drip-feeding from a 256-byte buffer at 100 bytes/s: whether it holds
// the PC by Xon/Xoff or by RTS, the whole program arrives without a byte lost, and the PC's output
// waits in between.
TEST_P(DripFeed, APacingControlLosesNothing) {
  SimBench bench(Framing::Of("9600 7E1"));
  bench.Cnc().Buffer(256, 200, 50).ReadsAt(100).PacesBy(GetParam().pacing);
  bench.Port().SetFlowMode(GetParam().flowMode);
  const QByteArray program = Program(1000);
  bench.Port().SendText(program);

  bool waited = false;
  ASSERT_TRUE(bench.RunUntil(
      [&] {
        waited = waited || (bench.Port().OutCount() > 0 && bench.Elapsed() > Milliseconds(3000));
        return bench.Port().OutCount() == 0;
      },
      15'000));
  bench.RunFor(5);
  EXPECT_TRUE(waited);
  EXPECT_EQ(bench.Cnc().Overruns(), 0);
  EXPECT_EQ(bench.Cnc().KeptBytes(), program);
  if (GetParam().pacing == CncPacing::kXonXoff) {
    EXPECT_GT(bench.Cnc().XoffsSent(), 1);
  }
  // 1000 bytes at 100 a second, the first read as it arrived.
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Cnc().Buffered() == 0; }, 15'000));
  EXPECT_NEAR(ToSeconds(bench.Elapsed()), 9.99, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Pacings, DripFeed,
                         testing::Values(Pacing{CncPacing::kXonXoff, serial_code::kFlowXonXoff},
                                         Pacing{CncPacing::kRts, serial_code::kFlowRtsCts}),
                         [](const testing::TestParamInfo<Pacing>& info) {
                           return info.param.pacing == CncPacing::kXonXoff ? "XonXoff" : "Rts";
                         });

// The port's own Xon/Xoff bytes: with Xon/Xoff flow control they hold and release its output and
// stay out of its input; without, they are ordinary input (a start signal, for one).
TEST(PortInput, XonAndXoffAreInputOnlyWithoutXonXoff) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Cnc().Send(
      "A\x13"
      "B\x11"
      "C");
  bench.Cnc().SendStartSignal();
  bench.RunFor(10);
  QByteArray input;
  bench.Port().ReadInput(input);
  EXPECT_EQ(input,
            "A\x13"
            "B\x11"
            "C\x11");

  bench.Port().SetFlowMode(serial_code::kFlowXonXoff);
  bench.Cnc().Send(
      "A\x13"
      "B");
  bench.RunFor(10);
  bench.Port().ReadInput(input);
  EXPECT_EQ(input, "AB");
  bench.Port().SendText("held");
  bench.RunFor(100);
  EXPECT_EQ(bench.Port().OutCount(), 4);
  bench.Cnc().Send("\x11");
  bench.RunFor(10);
  EXPECT_EQ(bench.Port().OutCount(), 0);
  EXPECT_EQ(bench.Cnc().KeptBytes(), "held");
}

// A control punching a program over and over, paced by the PC as a receive does.
class PunchingCnc : public testing::Test {
 protected:
  PunchingCnc() : bench_(Framing::Of("9600 8N1")) {
    bench_.Cnc().Punch(Program(300), true);
    bench_.RunFor(100);
  }

  // The control's characters over the next stretch of time.
  int SentOver(int ms) {
    const int before = bench_.Cnc().CharactersSent();
    bench_.RunFor(ms);
    return bench_.Cnc().CharactersSent() - before;
  }

  SimBench bench_;
};

// The PC's Xoff is sampled 9120 ticks after it starts; a control that needs ten characters to
// react starts exactly ten more, then nothing until the Xon.
TEST_F(PunchingCnc, ASlowControlStopsWithinItsReactionOnXoff) {
  bench_.Cnc().ObeysXoff(true, 10);
  bench_.Port().SendByte(VirtualCnc::kXoff);
  PassTo(bench_, bench_.Elapsed() + 9120);
  EXPECT_TRUE(bench_.Cnc().IsHeldByXoff());
  EXPECT_EQ(SentOver(500), 10);
  EXPECT_EQ(SentOver(500), 0);
  bench_.Port().SendByte(VirtualCnc::kXon);
  EXPECT_GT(SentOver(500), 400);
  // Flow control characters it obeyed never reach its buffer.
  EXPECT_TRUE(bench_.Cnc().KeptBytes().isEmpty());
}

TEST_F(PunchingCnc, AControlObeyingCtsStopsWhileThePcsRtsIsDown) {
  bench_.Cnc().ObeysCts(true);
  bench_.Port().SetRtsLine(false);
  EXPECT_LE(SentOver(1), 1);  // the character on the wire finishes
  EXPECT_EQ(SentOver(300), 0);
  bench_.Port().FlushInput();
  bench_.RunFor(300);
  EXPECT_EQ(bench_.Port().InCount(), 0);
  bench_.Port().SetRtsLine(true);
  EXPECT_GT(SentOver(300), 250);
  EXPECT_GT(bench_.Port().InCount(), 250);
}

TEST_F(PunchingCnc, AControlIgnoringFlowControlGoesOn) {
  bench_.Port().SendByte(VirtualCnc::kXoff);
  bench_.Port().SetRtsLine(false);
  bench_.RunFor(10);
  EXPECT_GT(SentOver(500), 450);
  bench_.Cnc().StopSending();
  bench_.RunFor(2);
  EXPECT_EQ(SentOver(500), 0);
}

}  // namespace
}  // namespace quorva::sim
