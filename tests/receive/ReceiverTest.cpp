#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "receive/ReceiveRig.h"

namespace quorva {
namespace {

using testing_support::ReceiveRig;

QString Text(const QByteArray& bytes) {
  return QString::fromLatin1(bytes);
}

// The control punches the given chunks, each as one burst a tick apart, and the operator closes
// the editor once all has arrived.
QString Receive(ReceiveRig& rig, const std::vector<QByteArray>& chunks, int closeAfterMs = 3000) {
  int at = 100;
  for (const QByteArray& chunk : chunks) {
    rig.After(at, [&rig, chunk] { rig.Cnc().Send(chunk); });
    at += 300;
  }
  rig.After(closeAfterMs, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive();
  return rig.editor.text.text;
}

TEST(Receive, ForceCrLf) {
  const struct {
    const char* name;
    const char* crlf;
    std::vector<QByteArray> chunks;
    QString editor;
  } cases[] = {
      {"runs of line ends become one CR LF", "ON", {"N10G0\r\n\r\nN20\n"}, "N10G0\r\nN20\r\n"},
      {"lone CR and LF become CR LF", "ON", {"N10\rN20\nN30\n\r"}, "N10\r\nN20\r\nN30\r\n"},
      {"a run spanning two chunks", "ON", {"N10\r", "\nN20\r\n"}, "N10\r\nN20\r\n"},
      {"off keeps the bytes", "OFF", {"N10\rN20"}, "N10\rN20"},
      {"off keeps blank lines", "OFF", {"N10\r\n\r\n", "N20\n"}, "N10\r\n\r\nN20\n"},
      {"\"on\" in lower case is off", "on", {"N10\r\n\r\nN20"}, "N10\r\n\r\nN20"},
      {"NUL and high bytes dropped, DC2, DC4 and % kept",
       "ON",
       {QByteArray("%\0N1\x12\x14\xC8\xFF", 9)},
       Text("%N1\x12\x14")},
  };
  for (const auto& c : cases) {
    ReceiveRig rig("9600 8N1", {{Field::MCCRLF, c.crlf}});
    EXPECT_EQ(Receive(rig, c.chunks), c.editor) << c.name;
  }
}

TEST(Receive, StartSendsXoffThenXonOrXonAloneAndTheEndReconfiguresThePort) {
  for (const bool released : {true, false}) {
    ReceiveRig rig("9600 8N1", {{Field::MCFLOW, "2"}});
    if (released) rig.control.SetSenderReleased(true);
    rig.bench.RunFor(20);
    rig.Cnc().ClearReceived();
    rig.After(50, [&] {
      EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowNone) << "the program paces the CNC";
      EXPECT_TRUE(rig.Port().RtsLine());
      EXPECT_TRUE(rig.Port().DtrLine());
      rig.editor.Close();
    });
    rig.receiver.StartReceive();
    EXPECT_EQ(rig.Cnc().ReceivedBytes(), released ? QByteArray("\x13\x11") : QByteArray("\x11"));
    EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowRtsCts) << "the machine's own settings";
    EXPECT_FALSE(rig.receiver.ReceiveTimer().IsEnabled());
    EXPECT_FALSE(rig.receiver.ScanMode());
  }
}

// A control punching 200 KB at 115200 bit/s, stopping within 10 characters of an Xoff, into an
// editor that takes 0.1 ms per character: the program must hold it again and again.
TEST(Receive, PacingHoldsAFastControlAndLosesNothing) {
  QByteArray program;
  for (int n = 1; program.size() < 200'000; ++n) {
    program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 991) + " Y2.5\r\n";
  }
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1) / 10);
  rig.Cnc().ObeysXoff(true, 10);
  int highest = 0;
  auto watch =
      rig.bench.Clock().CreateTicker(1, [&] { highest = std::max(highest, rig.Port().InCount()); });
  watch->SetEnabled(true);
  rig.After(100, [&] { rig.Cnc().Punch(program); });
  auto closer = rig.bench.Clock().CreateTicker(100, [&] {
    if (rig.editor.text.text.size() == program.size()) rig.editor.Close();
  });
  closer->SetEnabled(true);
  rig.receiver.StartReceive();

  EXPECT_EQ(rig.editor.text.text, Text(program));
  EXPECT_FALSE(rig.editor.overflowNote.visible);
  const auto& arrived = rig.Cnc().Received();
  const auto xoffs = std::count_if(arrived.begin(), arrived.end(),
                                   [](const sim::ReceivedByte& b) { return b.value == 19; });
  EXPECT_GT(xoffs, 5) << "the control was held again and again";
  EXPECT_LT(highest, 2048 + 200) << "held just above 2048 waiting";
}

// The program cannot run for seconds (a busy machine) in the middle of a chunk while an obeying
// control punches at full speed: everything that piled up before the program could hold the
// control is kept.
TEST(Receive, InputThatPiledUpBeforeTheHoldIsAllKept) {
  QByteArray program;
  for (int n = 1; program.size() < 120'000; ++n) {
    program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 991) + "\r\n";
  }
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1) / 20);
  rig.Cnc().ObeysXoff(true, 10);
  rig.After(100, [&] { rig.Cnc().Punch(program); });
  // Each stall comes while the editor is taking text in, so mid-chunk; the line runs on.
  int stalls = 0;
  auto stall = rig.bench.Clock().CreateTicker(1, [&] {
    if (rig.editor.text.text.size() > (stalls + 1) * 30'000 && stalls < 3) {
      ++stalls;
      TheClock().Sleep(1.5);
    }
  });
  stall->SetEnabled(true);
  auto closer = rig.bench.Clock().CreateTicker(100, [&] {
    if (rig.editor.text.text.size() == program.size()) rig.editor.Close();
  });
  closer->SetEnabled(true);
  rig.After(60'000, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive();

  EXPECT_EQ(stalls, 3);
  EXPECT_EQ(rig.editor.text.text.size(), program.size());
  EXPECT_TRUE(rig.editor.text.text == Text(program)) << "every byte, in order";
  EXPECT_FALSE(rig.editor.overflowNote.visible);
  EXPECT_FALSE(rig.receiver.DataDiscarded());
}

// A control that goes on sending once held, into an editor slower than the line: what waits is
// discarded, the operator is told and warned before saving, and the receive goes on.
TEST(Receive, AControlIgnoringXoffOverflowsTheBufferAndTheReceiveGoesOn) {
  QByteArray program;
  for (int n = 1; program.size() < 300'000; ++n) program += "N" + QByteArray::number(n) + " X1\r\n";
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1));  // a busy editor
  rig.Cnc().ObeysXoff(false);
  rig.After(100, [&] { rig.Cnc().Punch(program); });
  const int punched = static_cast<int>(program.size() * 10 / 115'200.0 * 1000) + 100;
  QTemporaryDir files;
  const QString saved = QDir(files.path()).filePath("P.nc");
  rig.After(punched + 1000, [&] {
    EXPECT_TRUE(rig.editor.overflowNote.visible) << "the operator is told";
    rig.bench.Clock().SetYieldStep(sim::Milliseconds(1) / 1000);
    rig.Cnc().Punch("N99999 END\r\n");
  });
  rig.After(punched + 3000, [&] {
    rig.dialogs.files = {saved};
    rig.dialogs.answers = {Answer::No, Answer::No};  // the folder, then the warning
    rig.commands.Save();
    rig.editor.Close();
  });
  rig.receiver.StartReceive();
  const QString received = rig.editor.text.text;
  EXPECT_LT(received.size(), program.size()) << "input was discarded";
  EXPECT_TRUE(received.endsWith("N99999 END\r\n")) << "and the receive went on";
  ASSERT_FALSE(rig.dialogs.shown.empty());
  EXPECT_EQ(rig.dialogs.shown.back().title, "Incomplete Program");
  EXPECT_FALSE(QFile::exists(saved)) << "the operator said No";
}

TEST(Receive, ClosingTheEditorInTheMiddleOfAChunkEndsCleanly) {
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1));  // a character a millisecond
  rig.After(50, [&] { rig.Cnc().Send(QByteArray(500, 'A')); });
  rig.After(200, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive();
  rig.bench.RunFor(1000);
  EXPECT_LT(rig.editor.text.text.size(), 500) << "the rest of the chunk was dropped";
  EXPECT_FALSE(rig.receiver.ReceiveTimer().IsEnabled());
  // The next receive starts afresh: nothing of the old chunk turns up in it.
  rig.After(50, [&] { rig.Cnc().Send("N1\r\n"); });
  rig.After(1000, [&] { rig.editor.Close(); });
  rig.editor.text.text.clear();
  rig.receiver.StartReceive();
  EXPECT_EQ(rig.editor.text.text, "N1\r\n");
}

// The port goes away in the middle of a chunk: the rest of it never turns up in the next receive.
TEST(Receive, AChunkLeftByALostPortIsDropped) {
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1));  // a character a millisecond
  rig.After(50, [&] { rig.Cnc().Send(QByteArray(500, 'A')); });
  rig.After(200, [&] { rig.bench.Line().Unplug(); });
  rig.After(400, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive();
  EXPECT_LT(rig.editor.text.text.size(), 500);

  rig.bench.Line().Plug();
  rig.control.ConfigurePort();
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1) / 1000);
  rig.After(50, [&] { rig.Cnc().Send("N1\r\n"); });
  rig.After(1000, [&] { rig.editor.Close(); });
  rig.editor.text.text.clear();
  rig.receiver.StartReceive();
  EXPECT_EQ(rig.editor.text.text, "N1\r\n");
}

TEST(Receive, NothingIsTakenWithThePortClosedOrNoMachine) {
  ReceiveRig rig("9600 8N1");
  rig.After(10, [&] { rig.Port().SetOpen(false); });
  rig.After(100, [&] { rig.Cnc().Send("N10\r\n"); });
  const int bandBefore = rig.editor.band[0];
  rig.After(1000, [&] {
    EXPECT_EQ(rig.editor.band[0], bandBefore) << "the band stands still";
    rig.editor.Close();
  });
  rig.receiver.StartReceive();
  EXPECT_TRUE(rig.editor.text.text.isEmpty());
  EXPECT_FALSE(rig.editor.overflowNote.visible);
}

}  // namespace
}  // namespace quorva
