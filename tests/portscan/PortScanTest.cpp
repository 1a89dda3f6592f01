/*
 * Runs the automatic port scan against simulated controls in virtual time: choosing a port,
 * testing flow control, searching the rate, telling 7E1 from 8N1 and saving the result.
 * StartPortScan returns only after the editor is closed, so a scanning test first cables its
 * controls and schedules its checks, one of which closes the editor. The sampling runs on the
 * scanner's own timer, but the scoring tests hand codes straight to JudgeScanChar. SaveParameters
 * relies on the detection boxes and the port found, so it is called from inside a running scan
 * where it is meant to succeed.
 */
#include <gtest/gtest.h>

#include "portscan/ScanRig.h"
#include "support/ScopedEnvironmentVariable.h"

namespace quorva {
namespace {

using testing_support::ScanRig;

TEST(PortSearch, TakesTheFirstPortWithMoreThanTenBytesAndFlushesThem) {
  ScanRig rig;
  sim::VirtualCnc& com2 = rig.Connect(2, "2400 8N1");
  sim::VirtualCnc& com5 = rig.Connect(5, "2400 8N1");
  rig.Connect(3, "2400 8N1").Send("0123456789");  // exactly ten: not enough
  // COM5 is sent to first, yet COM2 wins: with both past ten bytes, the lower number is taken.
  // Eleven characters of ten bits take about 46 ms at 2400 bit/s, so both are in well before the
  // check at 200 ms.
  rig.After(10, [&] {
    com5.Send("ABCDEFGHIJK");
    com2.Send("ABCDEFGHIJK");
  });
  rig.After(200, [&] {
    EXPECT_TRUE(rig.scanner.ScanPortFound());
    EXPECT_EQ(rig.scanner.ScanPort(), 2);
    EXPECT_EQ(rig.editor.portNumber.text, "2");
    EXPECT_TRUE(rig.Scan(2).IsOpen());
    EXPECT_FALSE(rig.Scan(3).IsOpen());
    EXPECT_FALSE(rig.Scan(5).IsOpen());
    EXPECT_EQ(rig.Scan(2).InCount(), 0);
    EXPECT_TRUE(rig.editor.text.text.isEmpty()) << "the first bytes are never shown";
    rig.editor.Close();
  });
  rig.scanner.StartPortScan(1);
  // Once the scan is over all six are closed, the one it had found included.
  for (int com = 1; com <= 6; ++com) EXPECT_FALSE(rig.Scan(com).IsOpen()) << com;
}

// A raw TCP port cannot take the scan's settings: it is left closed and the operator is told
// which and why, while the other ports are scanned as ever.
TEST(PortSearch, LeavesOutARawTcpPortAndSaysSo) {
  // Declared before the rig, so the variable is set when the rig makes its ports and is still set
  // when they are destroyed.
  const testing_support::ScopedEnvironmentVariable com3("QUORVA_COM3", "tcp://127.0.0.1:4003");
  ScanRig rig;
  sim::VirtualCnc& com1 = rig.Connect(1, "2400 8N1");
  rig.After(10, [&] { com1.Send("ABCDEFGHIJK"); });
  rig.After(200, [&] {
    EXPECT_EQ(rig.scanner.ScanPort(), 1);
    rig.editor.Close();
  });
  // Looked at before COM1 sends at 10 ms: once a port is found the others are closed anyway, and a
  // closed COM3 would prove nothing.
  rig.After(5, [&] { EXPECT_FALSE(rig.Scan(3).IsOpen()); });
  rig.scanner.StartPortScan(1);
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Port Scan");
  EXPECT_TRUE(rig.dialogs.shown[0].text.startsWith(
      "The port scan leaves out COM3 (tcp://127.0.0.1:4003): a raw TCP port"))
      << rig.dialogs.shown[0].text.toStdString();
}

TEST(PortSearch, TenBytesWaitingAreNotEnough) {
  ScanRig rig;
  sim::VirtualCnc& cnc = rig.Connect(4, "2400 8N1");
  rig.After(10, [&] { cnc.Send("0123456789"); });
  rig.After(500, [&] {
    EXPECT_FALSE(rig.scanner.ScanPortFound());
    // This byte joins the ten still waiting and makes eleven: the count builds up over time and
    // need not come in one burst.
    cnc.Send("A");
  });
  rig.After(700, [&] {
    EXPECT_EQ(rig.scanner.ScanPort(), 4);
    rig.editor.Close();
  });
  rig.scanner.StartPortScan(1);
}

// How the scan ends against a control punching an NC program over and over at the given setting,
// and how much punching it needed. The scan ports start at 2400 bit/s, 8N1.
struct Detection {
  bool done = false;
  double seconds = 0;
  QString setting;
  bool parity = false;
};

// Builds a rig of its own with the control on COM3 and looks at the detection boxes every 100 ms.
// It closes the editor when they are down or when limitSeconds has passed, which lets
// StartPortScan return; in the second case done is false and the other results show how far the
// scan had come.
Detection Detect(const char* framing, bool obeysRts, int limitSeconds) {
  ScanRig rig;
  sim::VirtualCnc& cnc = rig.Connect(3, framing);
  cnc.ObeysCts(obeysRts);
  const bool sevenEven = QByteArray(framing).endsWith("7E1");
  Detection result;
  rig.After(100, [&] { cnc.Punch(quorva::testing_support::ScanRig::NcProgram(), true); });
  auto check = rig.clock.CreateTicker(100, [&] {
    // The program is plain ASCII, so at 8N1 bit 7 is never set, the parity box stays up and only
    // the rate is waited for. At 7E1 the even parity bit arrives as bit 7, for instance with '1',
    // 0x31, which has three ones.
    const bool done =
        rig.editor.rateDetected.down && (!sevenEven || rig.editor.parityDetected.down);
    if (done || rig.Seconds() > limitSeconds) {
      result.done = done;
      // Takes off the 100 ms that pass before the control starts punching.
      result.seconds = rig.Seconds() - 0.1;
      rig.editor.Close();
    }
  });
  check->SetEnabled(true);
  rig.scanner.StartPortScan(1);
  result.setting = rig.editor.setting.text;
  result.parity = rig.editor.parityDetected.down;
  cnc.StopSending();
  return result;
}

// Punching time the scan needs against a control punching this program over and over, in virtual
// seconds on the simulated line (bench/bench_portscan prints the table afresh):
//   bit/s   150   300   600  1200  2400  4800  9600  19200
//   7E1      52    44    40    35    30    25    18      9
//   8N1      46    39    34    29    24    19    14    3.5
class DetectsEveryRate : public testing::TestWithParam<int> {};

TEST_P(DetectsEveryRate, SevenEvenOneAndEightNoneOne) {
  const int rate = GetParam();
  // 7E1 and 8N1 both take ten bits a character, start and stop bit included, so the rate can be
  // found while the port still reads 8N1, and parity settled after it.
  const QByteArray seven = QByteArray::number(rate) + " 7E1";
  // The limit lies well above the slowest time in the table, 52 s, and below the 900 s at which
  // the rig closes the editor by itself.
  const Detection e = Detect(seven.constData(), false, 200);
  EXPECT_TRUE(e.done) << rate << " 7E1";
  EXPECT_EQ(e.setting, QString::number(rate) + ",e,7,1");
  EXPECT_TRUE(e.parity);
  RecordProperty("seconds7E1", std::to_string(e.seconds));

  const QByteArray eight = QByteArray::number(rate) + " 8N1";
  const Detection n = Detect(eight.constData(), false, 200);
  EXPECT_TRUE(n.done) << rate << " 8N1";
  EXPECT_EQ(n.setting, QString::number(rate) + ",n,8,1");
  EXPECT_FALSE(n.parity);
  RecordProperty("seconds8N1", std::to_string(n.seconds));
}

INSTANTIATE_TEST_SUITE_P(Rates, DetectsEveryRate,
                         testing::Values(150, 300, 600, 1200, 2400, 4800, 9600, 19200));

}  // namespace
}  // namespace quorva

namespace quorva {
namespace {

using testing_support::ScanRig;

TEST(FlowTest, FindsHardwareFlowNoFlowOrUnknown) {
  const struct {
    const char* name;
    bool obeysRts;
    bool once;
    bool hardware;
    const char* shown;
  } cases[] = {
      {"a control that stops while RTS is down", true, false, true, ""},
      {"a control that ignores RTS", false, false, false, "No Flow Control"},
      {"a control that stops during the test", false, true, false, "unknown"},
  };
  for (const auto& c : cases) {
    ScanRig rig;
    sim::VirtualCnc& cnc = rig.Connect(1, "2400 8N1");
    // The PC's RTS line reaches the control as its CTS input, hence the two names.
    cnc.ObeysCts(c.obeysRts);
    rig.After(10, [&] {
      // Thirty characters at 2400 bit/s last 125 ms. After that the control is silent by itself,
      // and the silence cannot be put down to RTS.
      cnc.Punch(c.once ? QByteArray(30, 'N') : QByteArray("N10 G01 X5\r\n"), !c.once);
    });
    rig.After(3000, [&] { rig.editor.Close(); });
    rig.scanner.StartPortScan(1);
    cnc.StopSending();
    EXPECT_TRUE(rig.editor.flowDetected.down) << c.name << ": the test has run";
    EXPECT_EQ(rig.scanner.HardwareFlowDetected(), c.hardware) << c.name;
    EXPECT_EQ(rig.editor.flowResult.text, c.shown) << c.name;
  }
}

// The score rules, judged one character at a time on a port found with a few bytes from a
// control that then falls silent (the flow test thus reads "unknown").
class Scoring : public testing::Test {
 protected:
  ScanRig rig;

  // Has COM1 found with twelve bytes, then runs the steps inside the callback at 200 ms, while
  // StartPortScan has not yet returned. The editor is closed first because a failed ASSERT leaves
  // only the lambda: the scan must end even then.
  template <typename Steps>
  void Run(Steps steps) {
    sim::VirtualCnc& cnc = rig.Connect(1, "2400 8N1");
    rig.After(10, [&] { cnc.Send("ABCDEFGHIJKL"); });
    rig.After(200, [&] {
      rig.editor.Close();
      ASSERT_TRUE(rig.scanner.ScanPortFound());
      steps();
    });
    rig.scanner.StartPortScan(1);
  }
  // Goes past the sampling timer, so a test decides on each character and can foretell the score
  // exactly.
  void Judge(int code, int times = 1) {
    for (int n = 0; n < times; ++n) rig.scanner.JudgeScanChar(code);
  }
};

TEST_F(Scoring, StepsDownAtTwoHundredAndStartsAgainAtAHundred) {
  // The score starts at 50 and an unreadable character adds 1: 50 + 1 + 148 = 199. The '[' makes
  // it 200, which steps the rate down and sets the score to 100, so each further step needs only
  // 100 more.
  Run([&] {
    Judge('a');  // the flow test, then the first unreadable character
    EXPECT_EQ(rig.editor.setting.text, "19200,n,8,1");
    EXPECT_EQ(rig.scanner.RateScore(), 51);
    Judge('a', 148);
    EXPECT_EQ(rig.scanner.RateScore(), 199);
    Judge('[');  // 91 to 96 and lower case are unreadable too
    EXPECT_EQ(rig.scanner.RateScore(), 100);
    EXPECT_EQ(rig.editor.setting.text, "9600,n,8,1");
    Judge('z', 100);
    EXPECT_EQ(rig.editor.setting.text, "4800,n,8,1");
    // Five hundreds, five steps: 2400, 1200, 600, 300 and 150.
    for (int step = 0; step < 5; ++step) Judge(0, 100);  // breaks count as unreadable
    EXPECT_EQ(rig.editor.setting.text, "150,n,8,1");
    Judge(1, 100);
    EXPECT_EQ(rig.editor.setting.text, "19200,n,8,1") << "after the lowest rate, the highest";
  });
}

TEST_F(Scoring, AcceptsTheRateAtZeroAndReadsBitSevenOnlyThere) {
  Run([&] {
    Judge('N' + 128);  // bit 7 is ignored in the rate search
    EXPECT_EQ(rig.scanner.RateScore(), 49);
    // A readable character takes 1 off: 50 - 1 - 48 leaves 1, which is not enough yet. The line
    // feed after it brings the score to 0, where the rate and the word length are accepted
    // together.
    Judge('\r', 48);
    EXPECT_FALSE(rig.scanner.RateFound());
    Judge('\n');
    EXPECT_TRUE(rig.scanner.RateFound());
    EXPECT_TRUE(rig.editor.rateDetected.down);
    EXPECT_TRUE(rig.editor.wordLengthDetected.down);
    EXPECT_FALSE(rig.editor.parityDetected.down);
    // The parity phase: the 51st character with bit 7 set switches, however they are spread.
    for (int n = 0; n < 50; ++n) Judge(n % 2 == 0 ? 'G' + 128 : 'G', 2);
    // The loop gives 25 pairs with bit 7 set and 25 pairs without, so 50 are counted and the plain
    // ones in between do not reset the count.
    EXPECT_EQ(rig.scanner.HighBitCount(), 50);
    EXPECT_EQ(rig.editor.setting.text, "19200,n,8,1");
    Judge('X' + 128);
    EXPECT_EQ(rig.editor.setting.text, "19200,e,7,1");
    EXPECT_TRUE(rig.editor.parityDetected.down);
    EXPECT_EQ(rig.scanner.HighBitCount(), 0);
    EXPECT_EQ(rig.scanner.RateScore(), 0) << "a readable character at 0 changes nothing";
  });
}

TEST(Sampling, BreaksAreNeverShownButStepTheRateDown) {
  ScanRig rig;
  sim::VirtualCnc& cnc = rig.Connect(2, "1200 8N1");
  // One bit at 1200 bit/s lasts as long as 16 bits at 19200, more than a whole ten-bit frame, so
  // low bits arrive as breaks at the start of the search. Twelve seconds give some 240 samples,
  // enough for the 150 that the first step down takes.
  rig.After(10, [&] { cnc.Punch("N10 G01 X5 Y7\r\n", true); });
  // A sample every 50 ms or so: 150 unreadable ones take several seconds.
  rig.After(12000, [&] { rig.editor.Close(); });
  rig.scanner.StartPortScan(1);
  cnc.StopSending();
  for (const QChar c : rig.editor.text.text) EXPECT_GT(c.unicode(), 7);
  EXPECT_NE(rig.editor.setting.text, "19200,n,8,1") << "the rate has stepped down";
}

class SaveParameters : public testing::Test {
 protected:
  ScanRig rig;

  // A scan of a control at 4800 7E1 that ignores RTS, run until it has found everything.
  void ScanToTheEnd() {
    sim::VirtualCnc& cnc = rig.Connect(3, "4800 7E1");
    rig.After(10, [&] { cnc.Punch("%\r\nN10 G01 X5 Y7\r\nN20 M30\r\n", true); });
    auto done = rig.clock.CreateTicker(100, [&] {
      // Parity is settled last, so this one box tells that flow and rate are done too. The save
      // happens while the scan still runs, and closing right after it ends the scan before another
      // tick can save again.
      if (rig.editor.parityDetected.down) {
        rig.scanner.SaveParameters();
        rig.editor.Close();
      }
    });
    done->SetEnabled(true);
    rig.scanner.StartPortScan(1);
    cnc.StopSending();
  }
};

TEST_F(SaveParameters, RefusedUntilEverythingIsDetected) {
  // No scan has run and no box is ticked, so the call ends with a notice and never gets to its
  // question.
  rig.scanner.SaveParameters();
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Detection not completed");
  EXPECT_EQ(rig.dialogs.shown[0].icon, MessageIcon::Information);
  EXPECT_EQ(rig.saves, 0);
}

TEST_F(SaveParameters, AskedAndAnsweredNoChangesNothing) {
  rig.dialogs.answers = {Answer::No};
  // A copy, not a reference, so that it keeps the record as it was before the scan.
  const MachineRecord before = rig.machines.Machine(1);
  ScanToTheEnd();
  ASSERT_FALSE(rig.dialogs.shown.empty());
  EXPECT_EQ(rig.dialogs.shown.back().title, "Set detected parameters");
  EXPECT_EQ(rig.dialogs.shown.back().buttons, MessageButtons::YesNo);
  EXPECT_TRUE(rig.dialogs.shown.back().text.endsWith(
      "Do you wish to set the detected value and continue?"));
  EXPECT_EQ(rig.machines.Machine(1), before);
  EXPECT_EQ(rig.saves, 0);
}

TEST_F(SaveParameters, WritesTheDetectedSettings) {
  // Starts from a different value, so the 1 expected below can only come from the save.
  rig.machines.Machine(1)[Field::MCFLOW] = "3";
  rig.dialogs.answers = {Answer::Yes};
  ScanToTheEnd();
  const MachineRecord& m = rig.machines.Machine(1);
  EXPECT_EQ(m[Field::MCPORT], "3");
  EXPECT_EQ(m[Field::MCDRATE], "4800");
  EXPECT_EQ(m[Field::MCDBITS], "7");
  EXPECT_EQ(m[Field::MCPARITY], "Even");
  EXPECT_EQ(m[Field::MCSBITS], "1");
  EXPECT_EQ(m[Field::MCFLOW], "1") << "no hardware flow found: Xon/Xoff";
  EXPECT_EQ(rig.saves, 1);
  EXPECT_EQ(rig.shownAgain, 1);
}

// The boxes are ticked but no scan port was found: a step fails, the operator is told, and the
// machine is not left half changed for the save at exit to write.
TEST_F(SaveParameters, AStepThatFailsLeavesTheMachineAsItWas) {
  const MachineRecord before = rig.machines.Machine(1);
  // With all four boxes down the call gets past its refusal and asks its question; the failure
  // comes only after the Yes, which is why the last dialog is the one checked.
  for (ToggleControl* box : {static_cast<ToggleControl*>(&rig.editor.flowDetected),
                             static_cast<ToggleControl*>(&rig.editor.wordLengthDetected),
                             static_cast<ToggleControl*>(&rig.editor.parityDetected),
                             static_cast<ToggleControl*>(&rig.editor.rateDetected)}) {
    box->SetDown(true);
  }
  rig.dialogs.answers = {Answer::Yes};
  rig.scanner.SaveParameters();
  ASSERT_FALSE(rig.dialogs.shown.empty());
  EXPECT_EQ(rig.dialogs.shown.back().title, "Save Parameters");
  EXPECT_EQ(rig.dialogs.shown.back().text, "The parameters were invalid and could not be saved");
  EXPECT_EQ(rig.machines.Machine(1), before) << "not even the port number";
  EXPECT_EQ(rig.saves, 0);
}

TEST_F(SaveParameters, ARateOfCodeZeroKeepsTheMachinesRate) {
  rig.machines.Machine(1)[Field::MCDRATE] = "1200";
  sim::VirtualCnc& cnc = rig.Connect(1, "2400 8N1");
  rig.After(10, [&] { cnc.Send("ABCDEFGHIJKL"); });
  rig.After(200, [&] {
    rig.editor.Close();
    // Seven steps lead from 19200 down to 150. The first takes 150 characters, since the score
    // starts at 50, and the other six take 100 each, 750 in all.
    for (int step = 0; step < 7; ++step) {
      for (int n = 0; n < (step == 0 ? 150 : 100); ++n) rig.scanner.JudgeScanChar('a');
    }
    ASSERT_EQ(rig.editor.setting.text, "150,n,8,1");
    // The last step left the score at 100, so 100 readable characters bring it to 0 and the rate
    // is accepted; the 51 with bit 7 set then switch to even parity.
    for (int n = 0; n < 100; ++n) rig.scanner.JudgeScanChar('A');
    for (int n = 0; n < 51; ++n) rig.scanner.JudgeScanChar('A' + 128);
    ASSERT_TRUE(rig.editor.parityDetected.down);
    rig.dialogs.answers = {Answer::Yes};
    rig.scanner.SaveParameters();
  });
  rig.scanner.StartPortScan(1);
  // The scan settled on 150, yet the record keeps its 1200, while the parity is written and the
  // save goes through.
  EXPECT_EQ(rig.machines.Machine(1)[Field::MCDRATE], "1200");
  EXPECT_EQ(rig.machines.Machine(1)[Field::MCPARITY], "Even");
  EXPECT_EQ(rig.saves, 1);
}

TEST(ScanHelp, TheExplanationReadsAsWritten) {
  const QString text = PortScanner::HelpText();
  EXPECT_TRUE(
      text.startsWith("Quorva will now run in Automatic PortScan mode\r\n\r\nThis procedure"));
  EXPECT_TRUE(
      text.contains("you should refer to the Quorva user manual in the section titled "
                    "'AutoScan'. Then, when you're ready, you should use your CNC console "
                    "to Send/Punch a program from the CNC to Quorva\r\n\r\nQuorva will then"));
  EXPECT_TRUE(text.contains("without restarting Quorva.\r\n\r\nIn most cases"));
  EXPECT_TRUE(text.endsWith("but to set up your machine parameters manually"));
  ScanRig rig;
  rig.scanner.Help();
  // Help hands the text to the rig's info callback unchanged.
  EXPECT_EQ(rig.info, text);
}

}  // namespace
}  // namespace quorva
