#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimBench.h"

namespace quorva::sim {
namespace {

void PassTo(SimBench& bench, Ticks at) {
  bench.Clock().Pass(at - bench.Elapsed());
}

QByteArray TestBytes(int dataBits) {
  // Program text for seven bits; every corner of the byte for eight.
  if (dataBits == 7) return QByteArray("%\r\nN10 G01 X-12.5 F300\r\nM30\r\n\x7f\x01", 30);
  return QByteArray("\x00\xff\x80\x7f\x55\xaa\x01\xfeN1\r\n", 12);
}

class SameFramingAtBothEnds : public testing::TestWithParam<const char*> {};

// Both ends start sending at once at time 0. Character k starts at k frames; the receiver takes it
// at its first stop bit's sample, half a bit into it: 1 + data + parity + 0.5 bits after the start.
TEST_P(SameFramingAtBothEnds, BytesArriveUnchangedAtTheTimesTheBitsGive) {
  const Framing framing = Framing::Of(GetParam());
  SimBench bench(framing);
  const QByteArray bytes = TestBytes(framing.dataBits);
  const int count = static_cast<int>(bytes.size());
  const Ticks frame = framing.FrameTicks();
  const Ticks toStopSample =
      (1 + framing.dataBits + framing.ParityBits()) * framing.BitTicks() + framing.BitTicks() / 2;

  bench.Port().SendText(bytes);
  bench.Cnc().Send(bytes);
  for (int k = 0; k < count; ++k) {
    const Ticks start = k * frame;
    // Until the last stop bit of a character has ended it counts as not yet on the wire.
    if (k > 0) {
      PassTo(bench, start - 1);
      EXPECT_EQ(bench.Port().OutCount(), count - k + 1) << "just before character " << k;
    }
    PassTo(bench, start);
    EXPECT_EQ(bench.Port().OutCount(), count - k) << "as character " << k << " starts";
    // Readable at its stop-bit sample, not a tick before.
    PassTo(bench, start + toStopSample - 1);
    EXPECT_EQ(bench.Port().InCount(), k);
    PassTo(bench, start + toStopSample);
    EXPECT_EQ(bench.Port().InCount(), k + 1);
  }
  PassTo(bench, count * frame);
  EXPECT_EQ(bench.Port().OutCount(), 0);

  QByteArray atPort;
  bench.Port().ReadInput(atPort);
  EXPECT_EQ(atPort, bytes);
  EXPECT_EQ(bench.Cnc().ReceivedBytes(), bytes);
  const std::vector<ReceivedByte>& received = bench.Cnc().Received();
  ASSERT_EQ(received.size(), bytes.size());
  for (int k = 0; k < count; ++k) {
    const ReceivedByte& byte = received[static_cast<std::size_t>(k)];
    EXPECT_EQ(byte.at, k * frame + toStopSample) << "byte " << k;
    EXPECT_FALSE(byte.framingError || byte.parityError) << "byte " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Framings, SameFramingAtBothEnds,
                         testing::Values("300 7E1", "300 7O1", "300 8N1", "300 8N2", "9600 7E1",
                                         "9600 7O1", "9600 8N1", "9600 8N2", "115200 7E1",
                                         "115200 7O1", "115200 8N1", "115200 8N2"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, ' ');
                           return "At" + name;
                         });

// A change of framing on an open port applies from the next character it sends: the one on the
// wire finishes at the old rate.
TEST(Line, ARateChangeAppliesFromTheNextCharacter) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Port().SendText("AB");
  bench.Clock().Pass(1);
  bench.Port().SetRateCode(RateCodeOf(4800));
  const Ticks bothSent = 10 * TicksPerBit(9600) + 10 * TicksPerBit(4800);
  PassTo(bench, bothSent - 1);
  EXPECT_EQ(bench.Port().OutCount(), 1);
  PassTo(bench, bothSent);
  EXPECT_EQ(bench.Port().OutCount(), 0);
  ASSERT_FALSE(bench.Cnc().Received().empty());
  EXPECT_EQ(bench.Cnc().Received()[0].value, 'A');
}

}  // namespace
}  // namespace quorva::sim
