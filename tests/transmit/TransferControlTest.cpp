/*
 * Checks how a transfer waits, stops and guards its input, on a simulated line that runs in
 * virtual time. Sending blocks the caller until the transfer is over, so each sending test
 * schedules its holds and stops first; they run when the sender yields. What the CNC received and
 * what the view shows are then compared. The input test sends the other way, from the CNC, and
 * moves the clock itself.
 */
#include <gtest/gtest.h>

#include "transmit/TransmitRig.h"

namespace quorva {
namespace {

using testing_support::TransmitRig;

QByteArray Nuls(int n) {
  return QByteArray(n, '\0');
}

// Machine on Xon/Xoff at 9600; the CNC holds the line with an Xoff during the first block's wait.
struct HoldCase {
  int holdMs;
  bool indicatorShown;
};

TEST(WaitingIndicator, ShowsTwoSecondsAfterTheHoldBeganAndHidesOnceDrained) {
  for (const HoldCase c : {HoldCase{1500, false}, HoldCase{3000, true}}) {
    TransmitRig rig("9600 8N1", {{Field::MCFLOW, "1"}, {Field::MCBLKTIC, "0"}});
    rig.SetProgram("N10\r\nN20\r\n");
    // The leader is on the line from 0 to 52 ms: hold in the middle of it.
    double shownAt = -1;
    double hiddenAt = -1;
    auto watch = rig.bench.Clock().CreateTicker(1, [&] {
      if (rig.view.waiting.visible && shownAt < 0) shownAt = rig.Seconds();
      // The indicator starts out hidden, so a hide counts only after a show has been seen.
      if (!rig.view.waiting.visible && shownAt >= 0 && hiddenAt < 0) hiddenAt = rig.Seconds();
    });
    watch->SetEnabled(true);
    // The holds end at 1520 and 3020 ms, either side of the two-second mark; the longer one also
    // gives the hide time expected below.
    rig.After(20, [&] { rig.Cnc().HoldFor(c.holdMs, sim::HoldBy::kXoff); });
    rig.blocks.SendBuffer(1);
    EXPECT_EQ(rig.Received(), Nuls(50) + "N10\r\nN20\r\n\r\n" + Nuls(50)) << c.holdMs;
    if (!c.indicatorShown) {
      EXPECT_LT(shownAt, 0) << c.holdMs;
      continue;
    }
    // The first block became ready once the leader was queued, just after the start.
    EXPECT_NEAR(shownAt, 2.0, 0.01) << c.holdMs;
    EXPECT_NEAR(hiddenAt, 3.02, 0.05) << c.holdMs;
  }
}

TEST(StopTransfer, ThrowsAwayWhatIsQueuedAndReopensThePortWithItsSettings) {
  TransmitRig rig("1200 7E1", {{Field::MCFLOW, "1"}, {Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\n");
  rig.transfer.ShowTransferControls(true);
  // At 1200 7E1 a character takes 10 bits, about 8.3 ms, so only some six of the 50 leader NULs
  // are out by now.
  rig.After(50, [&] { rig.Cnc().Hold(sim::HoldBy::kXoff); });
  rig.After(1000, [&] {
    EXPECT_GT(rig.Port().OutCount(), 0);
    rig.transfer.StopTransfer();
  });
  rig.blocks.SendBuffer(1);
  const int before = rig.Received().size();
  // Two seconds would carry 240 characters, so anything still queued would show up in the count.
  rig.Cnc().Release();
  rig.bench.RunFor(2000);
  EXPECT_EQ(rig.Received().size(), before) << "nothing queued went out after the stop";
  EXPECT_LT(before, 50);
  EXPECT_TRUE(rig.Port().IsOpen());
  EXPECT_EQ(rig.Port().OutCount(), 0);
  EXPECT_EQ(rig.Port().RateCode(), 3);
  EXPECT_EQ(rig.Port().DataBitsCode(), serial_code::kDataBits7);
  EXPECT_EQ(rig.Port().ParityCode(), serial_code::kParityEven);
  EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowXonXoff);
  EXPECT_FALSE(rig.view.stop.visible);
  EXPECT_TRUE(rig.view.sendButton.visible);
}

TEST(StopTransfer, WhilePausedEndsWithTheToggleUpAtZeroPercent) {
  TransmitRig rig("9600 8N1", {{Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\nN20\r\n");
  rig.Pause(true);
  rig.transfer.OnPauseToggled(true);
  EXPECT_EQ(rig.view.pause.caption, "Resume");
  // Unpaused, all 112 characters would be out in about 117 ms, well before this stop.
  rig.After(500, [&] { rig.transfer.StopTransfer(); });
  rig.blocks.SendBuffer(1);
  EXPECT_FALSE(rig.view.pause.down);
  EXPECT_EQ(rig.view.pause.caption, "Pause");
  EXPECT_EQ(rig.view.percent.text, "0%");
  EXPECT_EQ(rig.view.progress.value, rig.view.progress.minimum);
  EXPECT_FALSE(rig.Received().contains("N10"));
}

TEST(InputGuard, DiscardsOnceMoreThanSixThousandBytesWait) {
  for (const int sent : {6000, 6001}) {
    TransmitRig rig("115200 8N1");
    rig.inputGuard->SetEnabled(true);
    rig.Cnc().Send(QByteArray(sent, 'A'));
    // 6001 bytes take about 521 ms at 11520 a second; the rest leaves room for a tick of the 100
    // ms guard.
    rig.bench.RunFor(700);
    EXPECT_EQ(rig.Port().InCount(), sent == 6001 ? 0 : 6000) << sent;
  }
}

}  // namespace
}  // namespace quorva
