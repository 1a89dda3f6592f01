/*
 * Drives the Send command from start to end against a simulated CNC and line, and checks the bytes
 * received, the dialogs and the controls left showing. Send returns only when the whole business
 * is over, including the waits and repeats, so whatever has to happen in between is scheduled with
 * After before the call. The callbacks play the CNC or the user: they send a start signal, stop,
 * cancel or pull the plug. Tests with a waiting flow setting therefore need something that ends
 * the repeating, or Send would not return.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "transmit/TransmitRig.h"

namespace quorva {
namespace {

using testing_support::TransmitRig;

QByteArray Nuls(int n) {
  return QByteArray(n, '\0');
}
// What the program "N10" with its line end becomes: 50 NULs, the block, the empty closing block as
// a bare CR LF, and 50 NULs.
const QByteArray kStream = Nuls(50) + "N10\r\n\r\n" + Nuls(50);

TEST(SendCommand, NothingToSendOrNoMachine) {
  TransmitRig rig;
  // Spaces alone count as nothing to send.
  rig.SetProgram("   ");
  rig.send.Send(rig.machines.CurrentMachine());
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "");
  EXPECT_EQ(rig.dialogs.shown[0].icon, MessageIcon::Information);
  EXPECT_TRUE(
      rig.dialogs.shown[0].text.startsWith("You need to select a machine and Open a program"));
  EXPECT_TRUE(rig.dialogs.shown[0].text.contains("send it to the CNC\r\nTo Open a CNC program"));

  rig.machines.SetCurrentMachine(0);
  rig.programs.Program(0).SetText("N10\r\n");
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_EQ(rig.dialogs.shown.size(), 1u) << "the placeholder's text, no machine: nothing";
  // Time runs on a little, so that bytes still on their way would show up in the check below.
  rig.bench.RunFor(100);
  EXPECT_TRUE(rig.Received().isEmpty());
}

TEST(SendCommand, AClosedPortIsReported) {
  TransmitRig rig;
  rig.SetProgram("N10\r\n");
  // The program is in place, so the message can only come from the state of the port.
  rig.Port().SetOpen(false);
  rig.send.Send(rig.machines.CurrentMachine());
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Can't send");
  EXPECT_EQ(rig.dialogs.shown[0].text, "The selected PC Com port is not open/available");
  EXPECT_EQ(rig.dialogs.shown[0].icon, MessageIcon::Warning);
}

TEST(SendCommand, SendsOnceWithoutAWaitingFlowSetting) {
  // Numbers far out of range (a setting changed after the port was configured) are none of the
  // waiting settings either.
  for (const char* flow : {"0", "1", "2", "1e300", "-1e300", "4294967299"}) {
    TransmitRig rig("9600 8N1", {{Field::MCBLKTIC, "0"}});
    // Set after the rig has been built, so the port was configured with the usual setting and only
    // Send meets this one. 4294967299 is 2^32 + 3: cut down to 32 bits it would turn into 3, the
    // setting that waits for Xon.
    rig.machines.Machine(1)[Field::MCFLOW] = flow;
    rig.SetProgram("N10\r\n");
    // Runs while Send is still busy, which is the only time Stop and Pause are on view.
    rig.After(1, [&] {
      EXPECT_TRUE(rig.view.stop.visible);
      EXPECT_TRUE(rig.view.pause.visible);
      EXPECT_EQ(rig.view.pause.caption, "Pause");
    });
    rig.send.Send(rig.machines.CurrentMachine());
    EXPECT_EQ(rig.Received(), kStream) << flow;
    EXPECT_FALSE(rig.view.stop.visible);
    EXPECT_FALSE(rig.view.pause.visible);
    EXPECT_FALSE(rig.view.repeat.visible) << "no repeat";
    EXPECT_FALSE(rig.send.IsSending());
  }
}

// Waiting flow settings: the panel shows, the start signal starts the transfer, then after every
// transfer the panel waits 5 s and for the next signal, until Cancel.
struct StartSignalCase {
  const char* name;
  const char* flow;
  QByteArray signal;
  bool starts;
};

// Sends one signal into the wait for each case. With "3" the Xon must come alone, so an Xon
// followed by "N" does not start the transfer; with "4" any byte does.
class StartSignal : public testing::TestWithParam<StartSignalCase> {};

TEST_P(StartSignal, StartsOnlyOnTheRightSignal) {
  const StartSignalCase& c = GetParam();
  // At 115200 bit/s the signal's bytes all arrive between two reads of the waiting loop.
  TransmitRig rig("115200 8N1", {{Field::MCFLOW, c.flow}, {Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\n");
  rig.After(100, [&] {
    EXPECT_TRUE(rig.view.waiting.visible);
    EXPECT_EQ(rig.view.waitingForm, WaitingPanelForm::kStartSignal);
    // With Xon/Xoff flow control on, a serial driver may take the Xon for itself, and the waiting
    // loop would not see it as input.
    EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowNone);
    rig.Cnc().Send(c.signal);
  });
  rig.After(2000, [&] {
    if (!c.starts) {
      EXPECT_TRUE(rig.Received().isEmpty()) << c.name;
    }
    // Ends the wait for a wrong signal, and the repeating after a right one; either would
    // otherwise go on.
    rig.send.CancelWait();
  });
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_EQ(rig.Received().startsWith(kStream), c.starts) << c.name;
  EXPECT_FALSE(rig.view.waiting.visible);
  EXPECT_FALSE(rig.view.repeat.visible);
  EXPECT_FALSE(rig.view.repeatCancel.down);
  // The guard that flushes overflowing input must be running again once the wait for a signal is
  // over.
  EXPECT_TRUE(rig.inputGuard->IsEnabled());
  EXPECT_EQ(rig.view.waitingForm, WaitingPanelForm::kIndicator)
      << "back to serving as the waiting indicator";
}

INSTANTIATE_TEST_SUITE_P(Flow, StartSignal,
                         testing::Values(StartSignalCase{"Wait Xon, Xon alone", "3", "\x11", true},
                                         StartSignalCase{"Wait Xon, Xon with more", "3", "\x11N",
                                                         false},
                                         StartSignalCase{"Wait Xon, another byte", "3", "A", false},
                                         StartSignalCase{"Wait Any, any byte", "4", "A", true},
                                         StartSignalCase{"Wait Any, Xon", "4", "\x11", true}),
                         [](const auto& info) {
                           // GoogleTest allows no spaces or commas in a test name, so the flow
                           // setting and the index are used, as in "3_0", and the readable name
                           // goes into the failure messages.
                           return std::string(info.param.flow) + "_" + std::to_string(info.index);
                         });

TEST(SendCommand, RepeatsAfterFiveSecondsOnEveryNewStartSignal) {
  TransmitRig rig("9600 8N1", {{Field::MCFLOW, "3"}, {Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\n");
  rig.After(100, [&] { rig.Cnc().SendStartSignal(); });
  // First transfer ends about 0.7 s in; the repeat panel then waits 5 s. A byte the CNC sends in
  // that time is thrown away; the start signal after it starts the second transfer.
  rig.After(2000, [&] {
    EXPECT_TRUE(rig.view.repeat.visible);
    EXPECT_EQ(rig.view.repeatCaption.text, "Resetting with 5 second delay");
    EXPECT_EQ(rig.Received(), kStream);
    rig.Cnc().SendStartSignal();
  });
  rig.After(6500, [&] {
    EXPECT_EQ(rig.view.repeatCaption.text, "Start signal from CNC will re-send");
    EXPECT_EQ(rig.Received(), kStream) << "the signal during the delay was flushed";
    rig.Cnc().SendStartSignal();
  });
  // The second transfer starts at 6.5 s and, taking about 0.6 s like the first, is over near 7.1
  // s. Cancel at 9 s therefore falls into the 5 s delay after it, before a third transfer could
  // start.
  rig.After(9000, [&] { rig.send.CancelWait(); });
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_EQ(rig.Received(), kStream + kStream);
  EXPECT_FALSE(rig.view.repeat.visible);
  // Send came back only because of the Cancel, not by itself after the second transfer.
  EXPECT_GE(rig.Seconds(), 9.0);
}

TEST(SendCommand, DontWaitStartsAtOnce) {
  TransmitRig rig("9600 8N1", {{Field::MCFLOW, "4"}, {Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\n");
  // The explanation only changes the panel's form; the wait goes on until DontWait 100 ms later.
  // No byte ever comes from the CNC in this test.
  rig.After(100, [&] { rig.send.ExplainWait(); });
  rig.After(200, [&] {
    EXPECT_EQ(rig.view.waitingForm, WaitingPanelForm::kExplained);
    rig.send.DontWait();
  });
  rig.After(400, [&] {
    EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowXonXoff) << "Xon/Xoff while sending";
  });
  rig.After(1500, [&] { rig.send.CancelWait(); });
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_TRUE(rig.Received().startsWith(kStream));
  EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowNone) << "a cancelled wait leaves it off";
}

TEST(SendCommand, StopDuringARepeatingTransferWaitsForTheNextSignal) {
  TransmitRig rig("1200 8N1", {{Field::MCFLOW, "3"}, {Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10 G0 X100\r\nN20\r\nN30\r\n");
  rig.After(10, [&] { rig.Cnc().SendStartSignal(); });
  // At 1200 bit/s and ten bits a character the 50 leading NULs take about 417 ms. A Stop at 300
  // ms, some 290 ms after the signal, falls among them, well before N30.
  rig.After(300, [&] { rig.transfer.StopTransfer(); });
  rig.After(1500, [&] {
    EXPECT_TRUE(rig.view.repeat.visible) << "Stop ends the transfer, not the repeating";
    EXPECT_EQ(rig.view.percent.text, "0%");
    rig.send.CancelWait();
  });
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_FALSE(rig.Received().contains("N30"));
}

TEST(SendCommand, BinaryDataGoesOutAsEightBitsWithoutParityAndThePortIsSetBack) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("part.bin");
  // 0xC8 and 0xFF need the eighth bit, which 7 data bits would lose, and as values above 128 they
  // make the loader treat the file as binary. 0x11 and 0x13 are Xon and Xoff, which must pass as
  // plain data.
  const QByteArray bytes("\x00\x0A\x0D\x11\x13\xC8\xFF", 7);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  // The QFile lives until the end of the test, so it is closed by hand to have its bytes written
  // out before the loader reads them.
  file.close();

  TransmitRig rig("9600 8N1", {{Field::MCDBITS, "7"}, {Field::MCPARITY, "Even"}});
  rig.loader.AddToQueue(1, path);
  rig.programs.Program(1).TakeChosenQueueIndex(0);
  rig.loader.LoadQueuedFile(1);
  rig.send.Send(rig.machines.CurrentMachine());
  // Nothing is added either: no NULs in front or behind and no closing line end, unlike a text
  // program.
  EXPECT_EQ(rig.Received(), bytes) << "the CNC at 8N1 gets every byte unchanged";
  // The rig's port was set up with 7 data bits and even parity, and both must be back after the
  // send.
  EXPECT_EQ(rig.Port().DataBitsCode(), serial_code::kDataBits7);
  EXPECT_EQ(rig.Port().ParityCode(), serial_code::kParityEven);
}

// A character typed or pasted into the buffer that no byte can carry is never sent as "?": the
// Send is refused and names the line and the character.
TEST(SendCommand, ACharacterTheLineCannotCarryIsNamedAndNothingIsSent) {
  const struct {
    const char* name;
    QString program;
    const char* named;  // the line and character the message names, or nothing to send
  } cases[] = {
      {"a dash on line 2", QStringLiteral("N10\r\nN20 X5\u2013\r\n"),
       "Line 2 of the program holds the character \"\u2013\" (U+2013)"},
      {"a lone CR and a lone LF end lines", QStringLiteral("N10\rN20\nN30 (\u20AC)\r\n"),
       "Line 3 of the program holds the character \"\u20AC\" (U+20AC)"},
      {"blank lines count", QString::fromUtf8("N10\r\n\r\nN30 \U0001F600\r\n"),
       "Line 3 of the program holds the character \"\U0001F600\" (U+1F600)"},
      {"Latin-1 goes as its byte", QStringLiteral("N10 (\u00D6L)\r\n"), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransmitRig rig("9600 8N1", {{Field::MCBLKTIC, "0"}});
    rig.SetProgram(c.program);
    rig.send.Send(rig.machines.CurrentMachine());
    if (c.named == nullptr) {
      EXPECT_TRUE(rig.dialogs.shown.empty());
      // U+00D6 is below 256 and goes out as the single byte 0xD6, not as its two UTF-8 bytes.
      EXPECT_EQ(rig.Received(), Nuls(50) + "N10 (\xD6L)\r\n\r\n" + Nuls(50));
      continue;
    }
    // A refusal must hold for the whole text, including the good lines ahead of the bad character,
    // so the line gets time to show any stray byte.
    rig.bench.RunFor(100);
    EXPECT_TRUE(rig.Received().isEmpty());
    ASSERT_EQ(rig.dialogs.shown.size(), 1u);
    EXPECT_EQ(rig.dialogs.shown[0].title, "Can't send");
    EXPECT_EQ(rig.dialogs.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(rig.dialogs.shown[0].text,
              QString::fromUtf8(c.named) +
                  ", which cannot go over the serial line: only characters with codes 0 to 255 "
                  "can be sent. Change or remove it, then send again.");
  }
}

TEST(SendCommand, ASecondSendWhileOneRunsIsRefused) {
  TransmitRig rig("1200 8N1", {{Field::MCBLKTIC, "0"}});
  rig.SetProgram("N10\r\n");
  // At 1200 bit/s the leading NULs are still going out after 100 ms, so this call comes from
  // inside the first Send. If it were accepted, the stream would arrive more than once.
  rig.After(100, [&] {
    ASSERT_TRUE(rig.send.IsSending());
    rig.send.Send(rig.machines.CurrentMachine());
  });
  rig.send.Send(rig.machines.CurrentMachine());
  EXPECT_EQ(rig.Received(), kStream);
}

TEST(SendCommand, APortLostDuringATransferEndsItAndSaysSo) {
  TransmitRig rig("1200 8N1", {{Field::MCBLKTIC, "0"}, {Field::MCFLOW, "4"}});
  rig.SetProgram("N10 G0\r\nN20 X5\r\nN30\r\n");
  // With flow "4" any byte starts the transfer, so it is under way when the line is unplugged at
  // 300 ms.
  rig.After(10, [&] { rig.Cnc().Send("A"); });
  rig.After(300, [&] { rig.bench.Line().Unplug(); });
  // No Cancel is scheduled here: the lost port alone has to end both the transfer and the
  // repeating, or Send would not return.
  rig.send.Send(rig.machines.CurrentMachine());
  // Exactly one message, although the failure ends a transfer that would otherwise repeat.
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Can't send");
  EXPECT_TRUE(rig.dialogs.shown[0].text.contains("lost"))
      << rig.dialogs.shown[0].text.toStdString();
  EXPECT_FALSE(rig.view.stop.visible);
  EXPECT_FALSE(rig.view.repeat.visible) << "no repeating on a port that is gone";
  EXPECT_EQ(rig.view.percent.text, "0%");
  EXPECT_FALSE(rig.send.IsSending());
}

}  // namespace
}  // namespace quorva
