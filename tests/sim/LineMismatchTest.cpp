#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "sim/SimBench.h"

namespace quorva::sim {
namespace {

std::uint8_t WithEvenParityAsBit7(char c) {
  const auto code = static_cast<std::uint8_t>(c);
  return std::popcount(code) % 2 == 0 ? code : static_cast<std::uint8_t>(code | 0x80);
}

// Ten bits to a character either way: a port at 8N1 takes a 7E1 character's parity bit as bit 7.
// The port scan relies on this to find the parity.
TEST(LineMismatch, SevenEvenIntoEightNoneBringsTheParityAsBit7) {
  SimBench bench(Framing::Of("4800 7E1"));
  ApplyFraming(bench.Port(), Framing::Of("4800 8N1"));
  const QByteArray program = "%\r\nO1234 (TEST)\r\nN10 G90 G01 X-12.5 Y3.25 F300\r\nM30\r\n%";
  bench.Cnc().Punch(program);
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Port().InCount() == program.size(); }, 1000));
  QByteArray received;
  bench.Port().ReadInput(received);
  QByteArray expected;
  for (const char c : program) expected.append(static_cast<char>(WithEvenParityAsBit7(c)));
  EXPECT_EQ(received, expected);

  // The other way the control reads bit 7 as its parity bit: the low seven bits arrive, with a
  // parity error exactly where bit 7 is not the even parity of the rest.
  QByteArray sent;
  for (const char c : QByteArray("G1X5")) sent.append(static_cast<char>(c | 0x80));
  bench.Port().SendText(sent);
  bench.RunFor(20);
  const std::vector<ReceivedByte>& atCnc = bench.Cnc().Received();
  ASSERT_EQ(atCnc.size(), 4u);
  for (std::size_t i = 0; i < atCnc.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(sent[static_cast<qsizetype>(i)]);
    EXPECT_EQ(atCnc[i].value, code & 0x7f);
    EXPECT_EQ(atCnc[i].parityError, WithEvenParityAsBit7(static_cast<char>(code & 0x7f)) != code);
  }
}

struct Garbled {
  const char* sender;
  const char* receiver;
  std::uint8_t sent;
  std::vector<std::uint8_t> received;
  std::vector<Ticks> at;
  std::vector<bool> framingErrors;
};

class RateMismatch : public testing::TestWithParam<Garbled> {};

TEST_P(RateMismatch, GarblesAsTheBitPatternsSay) {
  const Garbled& c = GetParam();
  SimBench bench(Framing::Of(c.receiver));
  ApplyFraming(bench.Port(), Framing::Of(c.sender));
  bench.Port().SendByte(c.sent);
  bench.RunFor(100);
  std::vector<std::uint8_t> values;
  std::vector<Ticks> times;
  std::vector<bool> framingErrors;
  for (const ReceivedByte& byte : bench.Cnc().Received()) {
    values.push_back(byte.value);
    times.push_back(byte.at);
    framingErrors.push_back(byte.framingError);
  }
  EXPECT_EQ(values, c.received);
  EXPECT_EQ(times, c.at);
  EXPECT_EQ(framingErrors, c.framingErrors);
}

// The working, with the character sent at time 0. A sample taken at the very instant the level
// changes reads the level before the change.
constexpr Ticks k9600 = TicksPerBit(9600);
constexpr Ticks k2400 = TicksPerBit(2400);
constexpr Ticks k19200 = TicksPerBit(19200);

INSTANTIATE_TEST_SUITE_P(
    WorkedByHand, RateMismatch,
    testing::Values(
        // 0x55 at 2400 8N1, in 9600 bit times (u): start [0,4), then data bits LSB first of
        // 01010101, four u each: 1 [4,8), 0 [8,12), 1 [12,16), 0 [16,20), 1 [20,24), 0 [24,28),
        // 1 [28,32), 0 [32,36), stop from 36 on. The 9600 receiver, edge at 0, samples data at
        // 1.5 ... 8.5 u: 0 0 0 1 1 1 1 0 = 0x78, stop at 9.5 reads 0: framing error. From 9.5 the
        // next fall is at 16: data 17.5 ... 24.5 read 0 0 0 1 1 1 1 0 = 0x78 again, stop 25.5
        // reads 0. Next fall at 32: 33.5 ... 40.5 read 0 0 0 1 1 1 1 1 = 0xF8, stop 41.5 is mark.
        Garbled{"2400 8N1",
                "9600 8N1",
                0x55,
                {0x78, 0x78, 0xF8},
                {19 * k9600 / 2, 51 * k9600 / 2, 83 * k9600 / 2},
                {true, true, false}},
        // The same at 1200: in 2400 bit times (v) the character is start [0,1), then 1 0 1 0 1 0
        // 1 0 a bit each, stop from 9. The receiver's bit is 2 v: the start check at 1 v still
        // reads the start bit, data at 3, 5, ..., 17 v read the bits before those instants:
        // 0 0 0 0 (the zeros of 0x55) then 1 1 1 1 (the stop bit and the resting line) = 0xF0;
        // the stop bit at 19 v is mark.
        Garbled{"2400 8N1", "1200 8N1", 0x55, {0xF0}, {19 * k2400}, {false}},
        // 0xFF at 1200: its start bit lasts 16 bits at 19200, longer than a whole 19200 character.
        // The receiver reads ten spaces: 0x00 with a framing error, and the line never falls again.
        Garbled{"1200 8N1", "19200 8N1", 0xFF, {0x00}, {19 * k19200 / 2}, {true}},
        // 'A' (0x41) at 1200, in 19200 bit times: start [0,16), 1 [16,32), 0 [32,112) (five bits),
        // 1 [112,128), 0 [128,144), stop from 144. Every fall (0, 32, 128) begins ten bits of
        // space at 19200: three 0x00, each sampled 9.5 bits after its fall.
        Garbled{"1200 8N1",
                "19200 8N1",
                'A',
                {0x00, 0x00, 0x00},
                {19 * k19200 / 2, 32 * k19200 + 19 * k19200 / 2, 128 * k19200 + 19 * k19200 / 2},
                {true, true, true}}));

}  // namespace
}  // namespace quorva::sim
