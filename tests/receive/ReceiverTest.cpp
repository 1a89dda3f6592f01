#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>

#include "receive/ReceiveRig.h"
#include "record/TransferLog.h"
#include "record/TransferRecorder.h"
#include "serial/PortLostText.h"
#include "support/FileFaults.h"

namespace quorva {
namespace {

using testing_support::ReceiveRig;
using testing_support::RecordingDialogs;

QString Text(const QByteArray& bytes) {
  return QString::fromLatin1(bytes);
}

// A program of numbered blocks of at least the given length.
QByteArray Blocks(qsizetype length) {
  QByteArray program;
  for (int n = 1; program.size() < length; ++n) {
    program += "N" + QByteArray::number(n * 10) + " G1 X5\r\n";
  }
  return program;
}

// The transfer record in a data folder of the test's own, behind the rig's receiver.
class Record {
 public:
  explicit Record(ReceiveRig& rig, const QString& dataFolder = {})
      : folder_(dataFolder.isEmpty() ? QDir(files_.path()).filePath("data") : dataFolder),
        recorder_({folder_, [this](const QString&) { ++reports; }}) {
    rig.receiver.SetRecorder(&recorder_);
  }
  std::vector<TransferEntry> Logged() const {
    QString problem;
    const auto log = TransferLog(folder_).Read(problem);
    return log ? log->entries : std::vector<TransferEntry>();
  }
  QStringList Archived() const {
    return QDir(recorder_.Archive().Folder() + "/NEW").entryList(QDir::Files);
  }
  int reports = 0;

 private:
  QTemporaryDir files_;
  QString folder_;
  TransferRecorder recorder_;
};

// The lines the program writes to its transfer log (quorva.transfer) while this lives.
class TransferLogLines {
 public:
  TransferLogLines() {
    lines_ = &lines;
    QLoggingCategory::setFilterRules(QStringLiteral("quorva.transfer.info=true"));
    previous_ = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext& context, const QString& message) {
          if (QByteArrayView(context.category) == "quorva.transfer") *lines_ << message;
        });
  }
  ~TransferLogLines() {
    qInstallMessageHandler(previous_);
    QLoggingCategory::setFilterRules(QString());
    lines_ = nullptr;
  }
  TransferLogLines(const TransferLogLines&) = delete;
  TransferLogLines& operator=(const TransferLogLines&) = delete;

  int Containing(const QString& text) const {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const QString& line) { return line.contains(text); }));
  }
  QStringList lines;

 private:
  static inline QStringList* lines_ = nullptr;
  QtMessageHandler previous_ = nullptr;
};

// The control punches the given chunks, each as one burst a tick apart, and the operator closes
// the editor once all has arrived.
QString Receive(ReceiveRig& rig, const std::vector<QByteArray>& chunks, int closeAfterMs = 3000) {
  int at = 100;
  for (const QByteArray& chunk : chunks) {
    rig.After(at, [&rig, chunk] { rig.Cnc().Send(chunk); });
    at += 300;
  }
  rig.After(closeAfterMs, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive(1);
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
    if (released) rig.control.Pacer().SetSenderReleased(true);
    rig.bench.RunFor(20);
    rig.Cnc().ClearReceived();
    rig.After(50, [&] {
      EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowNone) << "the program paces the CNC";
      EXPECT_TRUE(rig.Port().RtsLine());
      EXPECT_TRUE(rig.Port().DtrLine());
      rig.editor.Close();
    });
    rig.scanMode = true;
    rig.receiver.StartReceive(1);
    EXPECT_EQ(rig.Cnc().ReceivedBytes(), released ? QByteArray("\x13\x11") : QByteArray("\x11"));
    EXPECT_EQ(rig.Port().FlowMode(), serial_code::kFlowRtsCts) << "the machine's own settings";
    EXPECT_FALSE(rig.receiver.ReceiveTimer().IsEnabled());
    EXPECT_FALSE(rig.scanMode) << "a receive ends the scan's mode";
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
  rig.receiver.StartReceive(1);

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
  rig.receiver.StartReceive(1);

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
  rig.receiver.StartReceive(1);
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
  rig.receiver.StartReceive(1);
  rig.bench.RunFor(1000);
  EXPECT_LT(rig.editor.text.text.size(), 500) << "the rest of the chunk was dropped";
  EXPECT_FALSE(rig.receiver.ReceiveTimer().IsEnabled());
  // The next receive starts afresh: nothing of the old chunk turns up in it.
  rig.After(50, [&] { rig.Cnc().Send("N1\r\n"); });
  rig.After(1000, [&] { rig.editor.Close(); });
  rig.editor.text.text.clear();
  rig.receiver.StartReceive(1);
  EXPECT_EQ(rig.editor.text.text, "N1\r\n");
}

// The port goes away in the middle of a chunk: what had arrived before it went is all shown, and
// none of it turns up again in the next receive.
TEST(Receive, AChunkLeftByALostPortIsShownAndNotCarriedOver) {
  ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1));  // a character a millisecond
  rig.After(50, [&] { rig.Cnc().Send(QByteArray(500, 'A')); });
  rig.After(200, [&] {
    EXPECT_LT(rig.editor.text.text.size(), 500) << "the port goes in the middle of the chunk";
    rig.bench.Line().Unplug();
  });
  rig.After(1000, [&] { rig.editor.Close(); });
  rig.receiver.StartReceive(1);
  EXPECT_EQ(rig.editor.text.text, QString(500, u'A'));

  rig.bench.Line().Plug();
  rig.control.ConfigurePort(1);
  rig.bench.Clock().SetYieldStep(sim::Milliseconds(1) / 1000);
  rig.After(50, [&] { rig.Cnc().Send("N1\r\n"); });
  rig.After(1000, [&] { rig.editor.Close(); });
  rig.editor.text.text.clear();
  rig.receiver.StartReceive(1);
  EXPECT_EQ(rig.editor.text.text, "N1\r\n");
}

// The port goes away while the control punches: the operator is told once, in the words a send
// gets; the receive ends there (no more polling, the band stops) with everything that had arrived
// in the editor, which stays open for a Save; the line log says it once; the record says lost
// port.
TEST(Receive, ALostPortIsToldOnceAndEndsTheReceive) {
  TransferLogLines log;
  ReceiveRig rig("9600 8N1", {{Field::MCCRLF, "OFF"}});
  Record record(rig);
  const QByteArray program = Blocks(3000);  // 3 s on the line
  rig.After(100, [&] { rig.Cnc().Punch(program); });
  rig.After(1500, [&] { rig.bench.Line().Unplug(); });
  rig.After(5000, [&] {
    EXPECT_TRUE(rig.editor.shown) << "the program stays for the operator";
    EXPECT_FALSE(rig.receiver.ReceiveTimer().IsEnabled());
    EXPECT_FALSE(rig.editor.bandVisible);
    rig.commands.Exit();
  });
  rig.receiver.StartReceive(1);

  const QString lost = QStringLiteral("COM1: The port was lost: the device has been removed");
  ASSERT_EQ(rig.dialogs.shown.size(), 1u);
  EXPECT_EQ(rig.dialogs.shown[0].title, "Can't receive");
  EXPECT_EQ(rig.dialogs.shown[0].text, PortLostText(lost));
  EXPECT_EQ(rig.dialogs.shown[0].icon, MessageIcon::Warning);
  const QString shown = rig.editor.text.text;
  EXPECT_GT(shown.size(), 1000);
  EXPECT_LT(shown.size(), program.size());
  EXPECT_TRUE(Text(program).startsWith(shown));
  ASSERT_EQ(record.Archived().size(), 1);
  ASSERT_EQ(record.Logged().size(), 1u);
  QFile kept(record.Logged().back().file);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(Text(kept.readAll()), shown) << "the editor shows all that was kept";
  EXPECT_EQ(ResultText(record.Logged().back().result), "lost port");
  EXPECT_EQ(record.Logged().back().reason, lost);
  EXPECT_EQ(log.Containing("the port was lost"), 1) << log.lines.join('\n').toStdString();
  EXPECT_EQ(log.Containing("failed"), 0) << log.lines.join('\n').toStdString();
}

// A receive ended while the line had data within the last second is recorded as stopped: the
// control was still sending. One ended more than a second after the last character is complete.
TEST(Receive, EndingWhileTheControlStillSendsIsRecordedAsStopped) {
  const QByteArray program = Blocks(960);  // a second on the line at 9600 8N1
  const struct {
    const char* when;
    int closeAtMs;
    const char* result;
  } cases[] = {
      {"in the middle of the program", 600, "stopped"},
      {"0.8 s after the last character", 1100 + 800, "stopped"},
      {"1.5 s after the last character", 1100 + 1500, "completed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    ReceiveRig rig("9600 8N1", {{Field::MCCRLF, "OFF"}});
    Record record(rig);
    rig.After(100, [&] { rig.Cnc().Punch(program); });
    rig.After(c.closeAtMs, [&] { rig.commands.Exit(); });
    rig.receiver.StartReceive(1);
    ASSERT_EQ(record.Logged().size(), 1u);
    const TransferEntry entry = record.Logged().back();
    EXPECT_EQ(ResultText(entry.result), c.result);
    if (entry.result == TransferResult::kStopped) {
      EXPECT_TRUE(entry.reason.contains("still sending")) << entry.reason.toStdString();
    } else {
      EXPECT_EQ(entry.bytes, program.size());
    }
  }
}

#ifndef Q_OS_WIN

// The record's folder cannot take the received program: Exit asks, naming why, before the
// program goes with the editor. Yes keeps the editor open, the receive going on, until the
// program is saved elsewhere; then Exit closes unasked. No closes it. Where the archive took the
// program, Exit asks nothing.
TEST(Receive, ExitAsksBeforeAProgramTheArchiveCouldNotKeepGoes) {
  const QByteArray program = Blocks(3000);
  enum class Fault { kNone, kFullDisk, kFileInTheWay };
  const struct {
    const char* name;
    Fault fault;
    const char* why;
  } faults[] = {
      {"the archive takes it", Fault::kNone, ""},
      {"a full disk", Fault::kFullDisk, "File too large"},
      {"a file where the record's folder should be", Fault::kFileInTheWay,
       "is a file, where a folder should be"},
  };
  for (const auto& f : faults) {
    for (const Answer answer : {Answer::Yes, Answer::No}) {
      if (f.fault == Fault::kNone && answer == Answer::No) continue;
      SCOPED_TRACE(testing::Message() << f.name << (answer == Answer::Yes ? ", Yes" : ", No"));
      QTemporaryDir files;
      QString dataFolder;
      if (f.fault == Fault::kFileInTheWay) {
        QFile blocker(QDir(files.path()).filePath("blocker"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        dataFolder = blocker.fileName() + "/Quorva";
      }
      ReceiveRig rig("115200 8N1", {{Field::MCCRLF, "OFF"}});
      Record record(rig, dataFolder);
      // The disk fills up once the program has begun to arrive.
      std::optional<testing_support::FileSizeLimit> full;
      const auto fill = [&] {
        if (f.fault == Fault::kFullDisk) full.emplace(1000);
      };
      rig.After(100, [&] {
        fill();
        rig.Cnc().Punch(program);
      });
      rig.After(1500, [&] {
        rig.dialogs.answers = {answer};
        rig.commands.Exit();
        EXPECT_EQ(rig.editor.shown, f.fault != Fault::kNone && answer == Answer::Yes);
        if (rig.editor.shown) rig.Cnc().Punch("N99 M30\r\n");
      });
      const QString elsewhere = QDir(files.path()).filePath("P.nc");
      rig.After(3000, [&] {
        if (!rig.editor.shown) return;
        EXPECT_EQ(rig.editor.text.text, Text(program + "N99 M30\r\n")) << "the receive went on";
        full.reset();  // a disk with room
        rig.dialogs.files = {elsewhere};
        rig.dialogs.answers = {Answer::No};  // not the machine's default folder
        rig.commands.Save();
        fill();
        rig.commands.Exit();
        EXPECT_FALSE(rig.editor.shown) << "saved: it closes unasked";
      });
      rig.After(10'000, [&] { rig.editor.Close(); });
      rig.receiver.StartReceive(1);
      full.reset();

      std::vector<RecordingDialogs::Shown> questions;
      for (const auto& shown : rig.dialogs.shown) {
        if (shown.title == "Program Not Saved") questions.push_back(shown);
      }
      if (f.fault == Fault::kNone) {
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(record.Archived().size(), 1);
        continue;
      }
      ASSERT_EQ(questions.size(), 1u);
      EXPECT_EQ(questions[0].icon, MessageIcon::Question);
      EXPECT_EQ(questions[0].buttons, MessageButtons::YesNo);
      const std::string text = questions[0].text.toStdString();
      EXPECT_TRUE(questions[0].text.contains("received program has not been saved")) << text;
      EXPECT_TRUE(questions[0].text.contains(f.why)) << text;
      EXPECT_TRUE(questions[0].text.contains("Keep the editor open")) << text;
      // The disk that had room for the Save had room for the archive copy too.
      const bool roomAgain = f.fault == Fault::kFullDisk && answer == Answer::Yes;
      EXPECT_EQ(record.Archived().size(), roomAgain ? 1 : 0);
      if (answer == Answer::Yes) {
        QFile saved(elsewhere);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), program + "N99 M30\r\n");
      }
      if (f.fault == Fault::kFullDisk && answer == Answer::No) {
        ASSERT_EQ(record.Logged().size(), 1u) << "the log itself still has room";
        EXPECT_EQ(ResultText(record.Logged().back().result), "failed to save");
        EXPECT_EQ(record.Logged().back().reason, f.why);
      }
    }
  }
}

#endif

TEST(Receive, NothingIsTakenWithThePortClosedOrNoMachine) {
  ReceiveRig rig("9600 8N1");
  rig.After(10, [&] { rig.Port().SetOpen(false); });
  rig.After(100, [&] { rig.Cnc().Send("N10\r\n"); });
  const int bandBefore = rig.editor.band[0];
  rig.After(1000, [&] {
    EXPECT_EQ(rig.editor.band[0], bandBefore) << "the band stands still";
    rig.editor.Close();
  });
  rig.receiver.StartReceive(1);
  EXPECT_TRUE(rig.editor.text.text.isEmpty());
  EXPECT_FALSE(rig.editor.overflowNote.visible);
}

}  // namespace
}  // namespace quorva
