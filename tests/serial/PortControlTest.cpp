/*
 * Checks how PortControl::ConfigurePort turns the text fields of a machine record into serial port
 * codes, and when it leaves the port closed and shows a failure instead. A test edits machine 1 of
 * the fixture, calls ConfigurePort, then reads the outcome from three fakes: a port that logs
 * opens and closes, a view that lists its events and a clock that moves only when told.
 * PortControl works on the same objects as the test, so changes made after its construction count
 * at the next call.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <vector>

#include "common/Clock.h"
#include "serial/PortControl.h"

namespace quorva {
namespace {

// A port that records what is done to it, can refuse to open, and can fail on any operation:
// what ConfigurePort must do is a sequence of settings and calls.
class RecordingPort : public SerialComponent {
 public:
  QStringList log;
  QByteArray sent;
  bool openFails = false;
  bool closedSendFails = true;
  bool open = false;

  bool IsOpen() const override { return open; }
  void SetOpen(bool value) override {
    log << (value ? "open" : "close");
    // A refused open is logged as "open" all the same, but IsOpen stays false and nothing is
    // thrown, so the caller has to ask afterwards.
    open = value && !openFails;
  }
  int InCount() override { return 0; }
  int OutCount() override { return 0; }
  void FlushInput() override {}
  void SendByte(int code) override {
    if (!open && closedSendFails) throw SerialError("closed");
    sent.append(static_cast<char>(code));
  }
  void SendText(const QByteArray& text) override { sent += text; }
  int ReadInput(QByteArray& text) override {
    text.clear();
    return 0;
  }
  QString LastError() const override { return openFails ? "busy" : QString(); }

 protected:
  // Empty because there is no line to set; the codes the tests compare come from getters inherited
  // from SerialComponent.
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}
};

struct RecordingView : PortFailureView {
  // Marker changes and attention texts share one list, so a test can check their order against
  // each other too.
  QStringList events;
  void SetBadPortMarker(int machine, bool visible) override {
    events << QStringLiteral("marker %1 %2").arg(machine).arg(visible ? "shown" : "hidden");
  }
  void ShowPortAttention(const QString& text, const QString&) override { events << text; }
  bool ShowsMachine(int) const override { return true; }
};

// Time passes only in the failure display's blink, which must yield.
struct CountingClock : Clock {
  double now = 0;
  int idles = 0;
  double Now() override { return now; }
  void Yield() override {}
  void Idle() override {
    ++idles;
    // Each idle pass is worth 10 ms, so a loop waiting for Now to advance ends: 300 ms takes about
    // 30 passes.
    now += 0.01;
  }
  void Sleep(double s) override { now += s; }
  std::unique_ptr<Ticker> CreateTicker(int, std::function<void()>) override { return nullptr; }
};

class PortControlTest : public testing::Test {
 protected:
  CountingClock clock;
  ClockScope scope{clock};
  RecordingPort port;
  MachineTable machines;
  RecordingView view;
  // Has to stay below port, machines and view: members are built in declaration order, and control
  // is handed all three.
  PortControl control{port, machines, view};

  PortControlTest() {
    machines.SetMachineCount(1);
    machines.Machine(1) = MachineRecord::NewMachine();
    machines.SetCurrentMachine(1);
  }
  MachineRecord& Machine() { return machines.Machine(1); }
  bool Failed() const { return view.events.contains(PortControl::kAttentionText); }
};

TEST_F(PortControlTest, NoMachineChangesNothing) {
  port.open = true;
  control.ConfigurePort(0);
  EXPECT_TRUE(port.log.isEmpty());
  EXPECT_TRUE(port.open);
}

TEST_F(PortControlTest, OpensCloseOpenAndRaisesTheLines) {
  port.open = true;
  control.ConfigurePort(1);
  // The log is compared whole, so a missing, extra or reordered call fails. Setting port.open
  // directly above left no entry in it.
  EXPECT_EQ(port.log, QStringList({"close", "open", "close", "open"}));
  EXPECT_TRUE(port.IsOpen());
  EXPECT_TRUE(port.RtsLine());
  EXPECT_TRUE(port.DtrLine());
  EXPECT_FALSE(Failed());
}

TEST_F(PortControlTest, SettingsBecomePortCodes) {
  // Each row changes one field of a new machine and gives the codes expected from the whole
  // record. A new machine alone yields 0, 3, 2, 1, 0, 1, so MCPORT "3" differs only in the first
  // code, 2, and MCDBITS "8" only in the third, 3.
  const struct {
    Field field;
    const char* value;
    int PortIndex, RateCode, DataBitsCode, ParityCode, StopBitsCode, FlowMode;
    bool fails;
  } cases[] = {
      // field, value                      port rate bits parity stop flow fails
      {Field::MCPORT, "3", 2, 3, 2, 1, 0, 1, false},
      {Field::MCPORT, "COM3", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "0", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "2.0", 1, 3, 2, 1, 0, 1, false},
      // A port that is not a whole number is no port: not COM2, not COM1.
      {Field::MCPORT, "1.5", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "0.6", 0, 6, 3, 0, 0, 0, true},
      {Field::MCFLOW, "0", 0, 3, 2, 1, 0, 0, false},
      {Field::MCFLOW, "2", 0, 3, 2, 1, 0, 2, false},
      {Field::MCFLOW, "3", 0, 3, 2, 1, 0, 1, false},
      {Field::MCFLOW, "4", 0, 3, 2, 1, 0, 1, false},
      // A flow control, rate or block end the port cannot carry out is not kept from the machine
      // before: the port stays closed and the failure shows.
      {Field::MCFLOW, "x", 0, 6, 3, 0, 0, 2, true},
      {Field::MCFLOW, "NOINIVAL", 0, 6, 3, 0, 0, 2, true},
      {Field::MCFLOW, "1e300", 0, 6, 3, 0, 0, 2, true},
      {Field::MCDRATE, "150", 0, 0, 2, 1, 0, 1, false},
      {Field::MCDRATE, "300", 0, 1, 2, 1, 0, 1, false},
      {Field::MCDRATE, "9600", 0, 6, 2, 1, 0, 1, false},
      {Field::MCDRATE, "57600", 0, 9, 2, 1, 0, 1, false},
      {Field::MCDRATE, "115200", 0, 10, 2, 1, 0, 1, false},
      {Field::MCDRATE, "09600", 0, 6, 3, 0, 0, 0, true},
      {Field::MCDRATE, "NOINIVAL", 0, 6, 3, 0, 0, 0, true},
      {Field::MCEOB, "CRLFLF", 0, 3, 2, 1, 0, 1, false},
      {Field::MCEOB, "NOINIVAL", 0, 6, 3, 0, 0, 0, true},
      {Field::MCEOB, "crlf", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPARITY, "None", 0, 3, 2, 0, 0, 1, false},
      {Field::MCPARITY, "Odd", 0, 3, 2, 2, 0, 1, false},
      {Field::MCPARITY, "even", 0, 3, 3, 0, 0, 1, true},
      {Field::MCSBITS, "2", 0, 3, 2, 1, 1, 1, false},
      {Field::MCSBITS, "x", 0, 3, 2, 1, 1, 1, false},
      {Field::MCDBITS, "8", 0, 3, 3, 1, 0, 1, false},
      {Field::MCDBITS, "9", 0, 3, 3, 1, 0, 1, false},
      {Field::MCDBITS, "5", 0, 3, 3, 1, 0, 1, false},
      {Field::MCDBITS, "seven", 0, 3, 3, 1, 0, 1, true},
      // Numbers beyond any integer take the nearest end of the range.
      {Field::MCPORT, "1e300", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "-1e300", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "9223372036854775808", 0, 6, 3, 0, 0, 0, true},
      {Field::MCPORT, "4294967298", 0, 6, 3, 0, 0, 0, true},  // not COM2 by wrapping round
      {Field::MCDBITS, "-1e300", 0, 3, 3, 1, 0, 1, false},
      {Field::MCDBITS, "1e300", 0, 3, 3, 1, 0, 1, false},
  };
  for (const auto& c : cases) {
    RecordingPort fresh;
    // Rate 6 and flow mode 2 differ from the 3 and 1 a new machine gives, so finding 3 and 1
    // afterwards shows that ConfigurePort wrote them.
    fresh.SetRateCode(6);
    fresh.SetFlowMode(2);
    RecordingView freshView;
    PortControl freshControl(fresh, machines, freshView);
    // Without this reset a field set by an earlier row would carry over: after MCPORT "0.6" the
    // flow rows would all meet an unusable port.
    Machine() = MachineRecord::NewMachine();
    Machine()[c.field] = QString::fromLatin1(c.value);

    freshControl.ConfigurePort(1);

    const std::string what =
        std::string(kFieldKeys[static_cast<std::size_t>(c.field)]) + "=" + c.value;
    EXPECT_EQ(freshView.events.contains(PortControl::kAttentionText), c.fails) << what;
    EXPECT_EQ(fresh.IsOpen(), !c.fails) << what;
    // A failing row is judged by the attention text and the closed port alone; its code columns
    // are not compared.
    if (c.fails) continue;
    EXPECT_EQ(fresh.PortIndex(), c.PortIndex) << what;
    EXPECT_EQ(fresh.RateCode(), c.RateCode) << what;
    EXPECT_EQ(fresh.DataBitsCode(), c.DataBitsCode) << what;
    EXPECT_EQ(fresh.ParityCode(), c.ParityCode) << what;
    EXPECT_EQ(fresh.StopBitsCode(), c.StopBitsCode) << what;
    EXPECT_EQ(fresh.FlowMode(), c.FlowMode) << what;
    EXPECT_EQ(fresh.XonChar(), 17);
    EXPECT_EQ(fresh.XoffChar(), 19);
  }
}

TEST_F(PortControlTest, BlockEndFollowsTheMachineAndAnUnknownOneLeavesThePortClosed) {
  const struct {
    const char* eob;
    QByteArray blockEnd;
  } cases[] = {{"LF", "\n"}, {"CRLF", "\r\n"}, {"CR", "\r"}, {"CRLFLF", "\r\n\n"}};
  // One port and one control serve all four cases, so from the second on ConfigurePort meets an
  // open port and must replace the previous block end.
  for (const auto& c : cases) {
    Machine()[Field::MCEOB] = QString::fromLatin1(c.eob);
    control.ConfigurePort(1);
    EXPECT_EQ(control.TxBlockEnd(), c.blockEnd) << c.eob;
    EXPECT_TRUE(port.IsOpen()) << c.eob;
  }
  // Without a block end the whole program would go out as one line: nothing goes out.
  Machine()[Field::MCEOB] = "crlf";
  // The last case left the port open, so finding it closed means ConfigurePort shut it, not merely
  // that it never opened it.
  control.ConfigurePort(1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(view.events.contains(PortControl::kAttentionText));
}

TEST_F(PortControlTest, LowerCaseParityShowsTheFailureWithoutOpening) {
  Machine()[Field::MCPARITY] = "even";
  control.ConfigurePort(1);
  EXPECT_EQ(view.events, QStringList({"marker 1 shown", PortControl::kAttentionText,
                                      "marker 1 hidden", "marker 1 shown"}));
  EXPECT_FALSE(port.log.contains("open"));
  EXPECT_NEAR(clock.now, 0.6, 0.02) << "two 300 ms waits";
  // At 10 ms a pass, 0.6 s makes about 60 idles. Waiting through Sleep would satisfy the time
  // check above but leave this count at zero.
  EXPECT_GT(clock.idles, 10) << "the blink yields to the window";
}

TEST_F(PortControlTest, APortThatCannotOpenIsMarked) {
  port.openFails = true;
  control.ConfigurePort(1);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(Failed());
}

}  // namespace
}  // namespace quorva
