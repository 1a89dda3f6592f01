/*
 * Drives simulated serial ports through opening, closing, unplugging and refused settings, on a
 * clock that moves only when a test passes time. A failed open does not throw: it leaves the port
 * closed with a reason in LastError, while reading, sending or counting on a closed port raises
 * SerialError. Ports share a hub, which lets one component at a time hold a line, so several tests
 * close the bench's own port before reopening it or handing its line over.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "sim/SimBench.h"

namespace quorva::sim {
namespace {

void ExpectEveryOperationRaises(SimSerialPort& port) {
  QByteArray text;
  EXPECT_THROW(port.InCount(), SerialError);
  EXPECT_THROW(port.OutCount(), SerialError);
  EXPECT_THROW(port.FlushInput(), SerialError);
  EXPECT_THROW(port.SendByte('A'), SerialError);
  EXPECT_THROW(port.SendText("A"), SerialError);
  EXPECT_THROW(port.ReadInput(text), SerialError);
}

TEST(SimPort, OpensOnlyAFreePortWithACncOnIt) {
  SimClock clock;
  SimHub hub(clock);
  hub.Connect(0, Framing::Of("9600 8N1"));
  hub.Connect(1, Framing::Of("9600 8N1"));
  hub.SetBusy(1, true);

  // Indexes count from 0, so index 2 is COM3, where this hub has no line.
  SimSerialPort missing(hub);
  missing.SetPortIndex(2);
  missing.SetOpen(true);
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.LastError().startsWith("COM3:"));
  ExpectEveryOperationRaises(missing);

  SimSerialPort busy(hub);
  busy.SetPortIndex(1);
  busy.SetOpen(true);
  EXPECT_FALSE(busy.IsOpen());
  EXPECT_FALSE(busy.LastError().isEmpty());

  // Neither sets an index, so both try for index 0, the one line that is connected and not busy.
  // The second gets it only after the first closes, and its successful open clears the earlier
  // error.
  SimSerialPort first(hub);
  SimSerialPort second(hub);
  first.SetOpen(true);
  second.SetOpen(true);
  EXPECT_TRUE(first.IsOpen());
  EXPECT_TRUE(first.LastError().isEmpty());
  EXPECT_FALSE(second.IsOpen());
  EXPECT_THROW(first.SetPortIndex(3), SerialError);
  first.SetOpen(false);
  second.SetOpen(true);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.LastError().isEmpty());
}

TEST(SimPort, SettingsMadeWhileClosedApplyAtOpen) {
  SimBench bench(Framing::Of("9600 8N1"));
  // Both ends must change together. At 2400 7O2 a character is 11 bits, so the five sent take
  // about 23 ms of the 100 allowed.
  bench.Cnc().SetFraming(Framing::Of("2400 7O2"));
  bench.Port().SetOpen(false);
  ApplyFraming(bench.Port(), Framing::Of("2400 7O2"));
  bench.Port().SetOpen(true);
  bench.Port().SendText("N10\r\n");
  bench.Cnc().Send("%\r\n");
  bench.RunFor(100);
  EXPECT_EQ(bench.Cnc().KeptBytes(), "N10\r\n");
  EXPECT_FALSE(bench.Cnc().Received()[0].parityError);
  QByteArray input;
  EXPECT_EQ(bench.Port().ReadInput(input), 3);
  EXPECT_EQ(input, "%\r\n");
}

TEST(SimPort, ClosingDiscardsUnsentOutputAndInputArrivingMeanwhile) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Port().SendText(QByteArray(100, 'X'));
  bench.RunFor(10);  // 9.6 characters
  bench.Port().SetOpen(false);
  EXPECT_FALSE(bench.Line().ProgramEnd().RtsOut());
  bench.Cnc().Send("lost");
  bench.RunFor(100);
  bench.Port().SetOpen(true);
  EXPECT_EQ(bench.Port().OutCount(), 0);
  EXPECT_EQ(bench.Port().InCount(), 0);
  // Nine characters were complete and the tenth was on the wire at the close; it still finishes,
  // and the other 90 are dropped.
  EXPECT_EQ(bench.Cnc().KeptBytes(), QByteArray(10, 'X'));
}

TEST(SimPort, AFullInputBufferLosesTheRestAndCountsIt) {
  SimBench bench(Framing::Of("115200 8N1"));
  bench.Line().ProgramEnd().SetInBufferSize(8192);
  bench.Port().SetOpen(false);
  bench.Port().SetOpen(true);
  // At 11,520 characters a second these take about 868 ms, so the run outlasts them: 8192 stay and
  // 1808 count as overruns.
  bench.Cnc().Send(QByteArray(10'000, 'N'));
  bench.RunFor(1000);
  EXPECT_EQ(bench.Port().InCount(), 8192);
  EXPECT_EQ(bench.Line().ProgramEnd().Overruns(), 10'000 - 8192);
}

TEST(SimPort, AnUnpluggedPortIsLostUntilPluggedInAgain) {
  SimBench bench(Framing::Of("9600 8N1"));
  bench.Port().SendText(QByteArray(100, 'X'));
  bench.RunFor(10);
  bench.Line().Unplug();
  EXPECT_FALSE(bench.Port().IsOpen());
  EXPECT_TRUE(bench.Port().LastError().contains("lost"));
  ExpectEveryOperationRaises(bench.Port());
  bench.RunFor(200);
  EXPECT_EQ(bench.Cnc().KeptBytes().size(), 10);

  // Opening while still unplugged fails quietly; plugging in must come first, then another open.
  bench.Port().SetOpen(true);
  EXPECT_FALSE(bench.Port().IsOpen());
  bench.Line().Plug();
  bench.Port().SetOpen(true);
  EXPECT_TRUE(bench.Port().IsOpen());
  EXPECT_TRUE(bench.Port().LastError().isEmpty());
  bench.Port().SendText("ok");
  bench.RunFor(10);
  // Two characters need about 2 ms, so they could not arrive within 10 ms if the 90 unsent ones
  // were still queued ahead.
  EXPECT_TRUE(bench.Cnc().KeptBytes().endsWith("ok"));
}

TEST(SimPort, ALineCanRefuseSettingsOnAnOpenPort) {
  SimBench bench(Framing::Of("9600 8N1"));
  // The refusal stays on to the end: it stops a rate change on the open port, but not DTR, a
  // parity change while closed, or the reopening.
  bench.Line().SetRefusesSettings(true);
  EXPECT_THROW(bench.Port().SetRateCode(RateCodeOf(4800)), SerialError);
  EXPECT_FALSE(bench.Port().LastError().isEmpty());
  EXPECT_NO_THROW(bench.Port().SetDtrLine(true));
  bench.Port().SetOpen(false);
  EXPECT_NO_THROW(bench.Port().SetParityCode(serial_code::kParityEven));
  bench.Port().SetOpen(true);
  EXPECT_TRUE(bench.Port().IsOpen());
}

// The port scan's set-up: six components on COM1 to COM6 of one hub, a CNC on COM3 only.
TEST(SimPort, SixPortsOnOneHubHearOnlyTheirOwnLine) {
  SimBench bench(Framing::Of("2400 7E1"), 2);
  // Frees COM3 for the scan's third component.
  bench.Port().SetOpen(false);
  std::array<std::unique_ptr<SimSerialPort>, 6> scan;
  for (int n = 0; n < 6; ++n) {
    scan[n] = std::make_unique<SimSerialPort>(bench.Hub());
    scan[n]->SetPortIndex(n);
    ApplyFraming(*scan[n], Framing::Of("2400 8N1"));
    scan[n]->SetOpen(true);
  }
  bench.Cnc().Punch("N10 G0 X0\r\n", true);
  bench.RunFor(500);
  for (int n = 0; n < 6; ++n) {
    EXPECT_EQ(scan[n]->IsOpen(), n == 2) << "COM" << n + 1;
    if (n == 2) {
      // Ten bits a character at 2400 gives about 120 in 500 ms.
      EXPECT_GT(scan[n]->InCount(), 100);
    }
  }
}

}  // namespace
}  // namespace quorva::sim
