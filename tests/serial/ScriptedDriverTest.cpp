// The serial component's logic over a scripted driver: the paths of a real port (line-time
// pacing, the driver's own queue, refused settings, a lost line) that no pseudo-terminal takes,
// and the paths both share, in virtual time.

#include <gtest/gtest.h>

#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "serial/QtSerialComponent.h"
#include "support/FakeSerialDriver.h"
#include "support/StepClock.h"

namespace quorva {
namespace {

constexpr char kXon = 17;
constexpr char kXoff = 19;

QByteArray Program(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>('0' + i % 43);
  return bytes;
}

class ScriptedDriver : public testing::Test {
 protected:
  void Open(bool pseudoTerminal, int flowMode = serial_code::kFlowXonXoff) {
    driver_.pseudoTerminal = pseudoTerminal;
    port_.SetFlowMode(flowMode);
    port_.SetOpen(true);
    ASSERT_TRUE(port_.IsOpen()) << port_.LastError().toStdString();
  }
  // Milliseconds of virtual time since the start.
  double Ms() { return (clock_.Now() - start_) * 1000; }
  // A millisecond passes, as in a sender's wait: the component's poll runs.
  void Pass() { clock_.Idle(); }

  StepClock clock_;
  ClockScope scope_{clock_};
  double start_ = clock_.Now();
  std::unique_ptr<FakeSerialDriver> owned_ = std::make_unique<FakeSerialDriver>();
  FakeSerialDriver& driver_ = *owned_;
  QtSerialComponent port_{std::move(owned_), clock_};
};

struct PacingCase {
  const char* name;
  int rateCode;
  int dataBitsCode;
  int parityCode;
  int stopBitsCode;
  int flowMode;
  double characterMs;
};

class LineTimePacing : public ScriptedDriver, public testing::WithParamInterface<PacingCase> {};

INSTANTIATE_TEST_SUITE_P(
    Framings, LineTimePacing,
    testing::Values(
        PacingCase{"At1200_7E1", 3, serial_code::kDataBits7, serial_code::kParityEven,
                   serial_code::kStopBits1, serial_code::kFlowXonXoff, 10 * 1000.0 / 1200},
        PacingCase{"At9600_8N1", 6, serial_code::kDataBits8, serial_code::kParityNone,
                   serial_code::kStopBits1, serial_code::kFlowNone, 10 * 1000.0 / 9600},
        PacingCase{"At9600_7E2", 6, serial_code::kDataBits7, serial_code::kParityEven,
                   serial_code::kStopBits2, serial_code::kFlowXonXoff, 11 * 1000.0 / 9600},
        PacingCase{"At115200_8N1", 10, serial_code::kDataBits8, serial_code::kParityNone,
                   serial_code::kStopBits1, serial_code::kFlowRtsCts, 10 * 1000.0 / 115200}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver here never reports a queue, as a USB adapter's does not count its own buffer: only
// the line's time tells what has gone.
TEST_P(LineTimePacing, HandsOverAtMostTwoMillisecondsAheadAndCountsEachByteUntilItsLineTimeIsPast) {
  const PacingCase& c = GetParam();
  port_.SetRateCode(c.rateCode);
  port_.SetDataBitsCode(c.dataBitsCode);
  port_.SetParityCode(c.parityCode);
  port_.SetStopBitsCode(c.stopBitsCode);
  Open(false, c.flowMode);
  const QByteArray program = Program(300);
  start_ = clock_.Now();
  port_.SendText(program);
  const double lead = std::max(2.0, c.characterMs);
  double maxLead = 0;
  while (port_.OutCount() > 0 && Ms() < 10'000) {
    const double lineCanHaveSent = Ms() / c.characterMs;
    maxLead = std::max(maxLead, (driver_.written.size() - lineCanHaveSent) * c.characterMs);
    ASSERT_GE(port_.OutCount(), program.size() - std::floor(lineCanHaveSent + 1e-6))
        << "counted as sent before its line time, at " << Ms() << " ms";
    Pass();
  }
  EXPECT_EQ(driver_.written, program);
  EXPECT_LE(maxLead, lead + 1e-6);
  // The line is kept busy: it waits for the component's poll (a millisecond) only where one
  // character takes longer than the lead.
  const double gapPerCharacter = c.characterMs > 2 ? 1.0 : 0.05 * c.characterMs;
  EXPECT_LE(Ms(), program.size() * (c.characterMs + gapPerCharacter) + 2);
}

// What the driver says it holds goes out no sooner than its line time: nothing more is handed over
// meanwhile, and it counts in OutCount.
TEST_F(ScriptedDriver, ARealPortIsPacedByTheDriversQueueAsWell) {
  port_.SetRateCode(6);  // 9600 8N1: 1.04 ms a character
  Open(false);
  driver_.outputQueued = 30;
  port_.SendText(Program(50));
  for (int ms = 0; ms < 40; ++ms) Pass();
  EXPECT_TRUE(driver_.written.isEmpty());
  EXPECT_EQ(port_.OutCount(), 50 + 30);

  driver_.outputQueued = 0;
  const double emptied = Ms();
  while (driver_.written.isEmpty()) Pass();
  // The last 30 bytes the driver reported are taken to be on the line until their time is past.
  EXPECT_GE(Ms() - emptied, 30 * 10 / 9.6 - 1.1 - 2);
  while (port_.OutCount() > 0) Pass();
  EXPECT_EQ(driver_.written, Program(50));
}

class OnEitherLine : public ScriptedDriver, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(Lines, OnEitherLine, testing::Values(false, true), [](const auto& info) {
  return std::string(info.param ? "PseudoTerminal" : "RealPort");
});

// An Xoff that has reached the driver stops the output before the next hand-over, whether or not
// its event has come through yet.
TEST_P(OnEitherLine, NothingIsHandedOverAfterAnXoffHasArrived) {
  port_.SetRateCode(6);
  Open(GetParam());
  // A pseudo-terminal is handed all it takes at once: this one takes little at a time.
  driver_.writeRoom = 40;
  const QByteArray program = Program(2000);
  port_.SendText(program);
  Pass();
  driver_.Receive(QByteArray(1, kXoff), false);
  const qsizetype handed = driver_.written.size();
  ASSERT_LT(handed, program.size());
  for (int ms = 0; ms < 50; ++ms) {
    driver_.GiveRoom(40);
    port_.OutCount();
    Pass();
  }
  EXPECT_EQ(driver_.written.size(), handed);
  EXPECT_TRUE(port_.IsHeldByXoff());

  driver_.Receive(QByteArray(1, kXon));
  driver_.GiveRoom(-1);
  while (port_.OutCount() > 0 && Ms() < 10'000) Pass();
  EXPECT_EQ(driver_.written, program);
}

// A sender waiting on a held queue is released by the Xon that has reached the driver, even when
// its event never comes through: a loaded system may bring it late, and the last piece of a
// drip-feed has no poll of its own to find it.
TEST_P(OnEitherLine, AnXonThatArrivesUnannouncedReleasesAWaitingSender) {
  Open(GetParam());
  port_.SetBulkVirtualLine(true);
  driver_.Receive(QByteArray(1, kXoff));
  const QByteArray program = Program(500);
  port_.SendText(program);
  for (int ms = 0; ms < 20; ++ms) Pass();
  ASSERT_TRUE(port_.IsHeldByXoff());
  ASSERT_TRUE(driver_.written.isEmpty());

  driver_.Receive(QByteArray(1, kXon), false);
  while (port_.OutCount() > 0 && Ms() < 10'000) Pass();
  EXPECT_EQ(driver_.written, program);
}

struct WriteCase {
  const char* name;
  bool pseudoTerminal;
  int flowMode;
};

class PartialWrites : public ScriptedDriver, public testing::WithParamInterface<WriteCase> {};

INSTANTIATE_TEST_SUITE_P(
    Paths, PartialWrites,
    testing::Values(WriteCase{"PseudoTerminalInPieces", true, serial_code::kFlowXonXoff},
                    WriteCase{"PseudoTerminalAllAtOnce", true, serial_code::kFlowNone},
                    WriteCase{"RealPortByLineTime", false, serial_code::kFlowXonXoff}),
    [](const auto& info) { return std::string(info.param.name); });

// A driver that takes part of a write, or none, keeps the rest waiting in the component until it
// says it has room: nothing is lost or sent twice.
TEST_P(PartialWrites, LoseAndRepeatNothing) {
  port_.SetRateCode(10);
  Open(GetParam().pseudoTerminal, GetParam().flowMode);
  driver_.writeRoom = 5;
  const QByteArray program = Program(3000);
  port_.SendText(program);
  while (driver_.written.size() < program.size() && Ms() < 10'000) {
    if (driver_.watchingRoom) driver_.GiveRoom(7 + driver_.written.size() % 29);
    port_.OutCount();
    Pass();
  }
  EXPECT_EQ(driver_.written, program);
}

struct RefusalCase {
  const char* name;
  const char* setting;  // as the driver is asked for it
  void (*change)(SerialComponent&);
  bool (*kept)(const SerialComponent&);
};

class RefusedSetting : public ScriptedDriver, public testing::WithParamInterface<RefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSetting,
    testing::Values(
        RefusalCase{"Rate", "rate", [](SerialComponent& p) { p.SetRateCode(3); },
                    [](const SerialComponent& p) { return p.RateCode() == 3; }},
        RefusalCase{
            "DataBits", "data bits",
            [](SerialComponent& p) { p.SetDataBitsCode(serial_code::kDataBits7); },
            [](const SerialComponent& p) { return p.DataBitsCode() == serial_code::kDataBits7; }},
        RefusalCase{
            "Parity", "parity",
            [](SerialComponent& p) { p.SetParityCode(serial_code::kParityOdd); },
            [](const SerialComponent& p) { return p.ParityCode() == serial_code::kParityOdd; }},
        RefusalCase{
            "StopBits", "stop bits",
            [](SerialComponent& p) { p.SetStopBitsCode(serial_code::kStopBits2); },
            [](const SerialComponent& p) { return p.StopBitsCode() == serial_code::kStopBits2; }},
        RefusalCase{
            "Flow", "flow control",
            [](SerialComponent& p) { p.SetFlowMode(serial_code::kFlowRtsCts); },
            [](const SerialComponent& p) { return p.FlowMode() == serial_code::kFlowRtsCts; }},
        RefusalCase{"Rts", "RTS", [](SerialComponent& p) { p.SetRtsLine(false); },
                    [](const SerialComponent& p) { return !p.RtsLine(); }},
        RefusalCase{"Dtr", "DTR", [](SerialComponent& p) { p.SetDtrLine(false); },
                    [](const SerialComponent& p) { return !p.DtrLine(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A real port's refusal is an error for the caller; a pseudo-terminal keeps the setting, so that
// a machine set to 7E1 works on a virtual port. Either way the port stays open and sends.
TEST_P(RefusedSetting, RaisesOnARealPortAndIsKeptOnAPseudoTerminal) {
  for (const bool pseudoTerminal : {false, true}) {
    SCOPED_TRACE(pseudoTerminal ? "pseudo-terminal" : "real port");
    port_.SetOpen(false);
    port_.SetDtrLine(true);
    port_.SetRtsLine(true);
    Open(pseudoTerminal);
    driver_.refused = {GetParam().setting};
    if (pseudoTerminal) {
      EXPECT_NO_THROW(GetParam().change(port_));
    } else {
      try {
        GetParam().change(port_);
        ADD_FAILURE() << "no error raised";
      } catch (const SerialError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("/dev/ttyFAKE"), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().setting), std::string::npos) << text;
      }
    }
    EXPECT_TRUE(GetParam().kept(port_));
    driver_.refused.clear();
    driver_.written.clear();
    ASSERT_TRUE(port_.IsOpen());
    port_.SendText("N10");
    while (port_.OutCount() > 0 && Ms() < 10'000) Pass();
    EXPECT_EQ(driver_.written, "N10");
  }
}

// A device that refuses a framing as it opens: a pseudo-terminal opens at eight bits without
// parity and keeps the machine's settings; a real port stays closed and says why.
TEST_P(OnEitherLine, ADeviceRefusingTheFramingAsItOpens) {
  driver_.refusesFramingAtOpen = true;
  driver_.pseudoTerminal = GetParam();
  port_.SetDataBitsCode(serial_code::kDataBits7);
  port_.SetParityCode(serial_code::kParityEven);
  port_.SetOpen(true);
  EXPECT_EQ(port_.IsOpen(), GetParam());
  if (GetParam()) {
    EXPECT_EQ(driver_.settings.dataBits, 8);
    EXPECT_EQ(port_.DataBitsCode(), serial_code::kDataBits7);
  } else {
    EXPECT_EQ(port_.LastError(), "Cannot open /dev/ttyFAKE: Invalid argument");
  }
}

struct LossCase {
  const char* name;
  bool heldByXoff;
  bool byHangUp;  // else a write fails
};

class LostLine : public ScriptedDriver, public testing::WithParamInterface<LossCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, LostLine,
                         testing::Values(LossCase{"WriteFails", false, false},
                                         LossCase{"HangUpWhileSending", false, true},
                                         LossCase{"HangUpWhileHeldByXoff", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A USB adapter pulled out while a program goes: the sender's next look at the queue raises, the
// component lets go of the device, and it opens again once the device is back.
TEST_P(LostLine, ClosesTheDeviceAndRaisesUntilOpenedAgain) {
  port_.SetRateCode(6);
  Open(false);
  if (GetParam().heldByXoff) driver_.Receive(QByteArray(1, kXoff));
  driver_.writesFail = !GetParam().byHangUp;
  port_.SendText(Program(500));
  Pass();
  if (GetParam().byHangUp) driver_.HangUp();

  EXPECT_FALSE(port_.IsOpen());
  EXPECT_FALSE(driver_.IsOpen());
  try {
    port_.OutCount();
    ADD_FAILURE() << "no error raised";
  } catch (const SerialError& error) {
    EXPECT_NE(std::string(error.what()).find("lost"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(port_.LastError().contains("/dev/ttyFAKE")) << port_.LastError().toStdString();
  EXPECT_THROW(port_.SendByte('%'), SerialError);
  QByteArray read;
  EXPECT_THROW(port_.ReadInput(read), SerialError);

  driver_.writesFail = false;
  driver_.written.clear();
  port_.SetOpen(true);
  ASSERT_TRUE(port_.IsOpen());
  EXPECT_TRUE(port_.LastError().isEmpty());
  EXPECT_FALSE(port_.IsHeldByXoff());
  port_.SendText("N10");
  while (port_.OutCount() > 0 && Ms() < 10'000) Pass();
  EXPECT_EQ(driver_.written, "N10");
}

}  // namespace
}  // namespace quorva
