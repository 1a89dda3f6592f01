/*
 * Runs whole transfers against a simulated control and checks the one log entry that each leaves.
 * RecordedRig joins a recorder to the sending and the receiving side; each case prepares the
 * machine and its program, schedules a stop, an unplugging or a closing where it needs one, and
 * starts the transfer. The entry is then read back and compared with the case and with what the
 * control received. Scheduling has to come before the start, because the log is read as soon as
 * the case's run returns.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "receive/ReceiveRig.h"
#include "record/TransferRecorder.h"
#include "transmit/ProgramText.h"

namespace quorva {
namespace {

using testing_support::ReceiveRig;

constexpr char kProgram[] = "%\r\nO1234\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n";
// Leaves out the NUL that ends the literal: 3 + 7 + 11 + 9 + 3 = 33 bytes in five lines.
constexpr qint64 kProgramSize = sizeof(kProgram) - 1;

// The transfer record behind the whole transmit and receive side, as the main window wires it,
// in a data folder of its own.
struct RecordedRig {
  explicit RecordedRig(ReceiveRig::Settings settings) : rig("9600 7E1", settings) {
    rig.transfer.SetRecorder(&recorder);
    rig.receiver.SetRecorder(&recorder);
  }
  // A log that can't be read gives no entries, so the check for exactly one entry fails instead of
  // the test reading an empty result.
  std::vector<TransferEntry> Entries() const {
    QString problem;
    const auto log = recorder.Log().Read(problem);
    return log ? log->entries : std::vector<TransferEntry>();
  }
  // Returns the path even if the file could not be written; such a failure shows only later, in
  // the transfer that uses it.
  QString WriteFile(const char* name, const QByteArray& bytes) const {
    const QString path = QDir(files.path()).filePath(QString::fromLatin1(name));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
    return path;
  }

  // The order of these members matters: the recorder is built from the data folder's path and
  // reports into the vector, and the rig is given the recorder's address. Members go in reverse
  // order, so the rig is gone before the recorder it points to.
  QTemporaryDir data;
  QTemporaryDir files;
  std::vector<QString> reports;
  TransferRecorder recorder{
      {data.path(), [this](const QString& problem) { reports.push_back(problem); }}};
  ReceiveRig rig;
};

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Each transfer leaves one line in the log, whose columns say what went where and how it ended.
// bytes -1 stands for what the control received, -2 for that and what a lost port may still have
// held; file "archive" for the program's archived copy.
TEST(TransferLogLinesTest, EachTransferLeavesOneLineWithItsColumns) {
  const struct {
    const char* what;
    ReceiveRig::Settings settings;
    std::function<void(RecordedRig&)> run;
    TransferDirection direction;
    const char* file;
    qint64 bytes;
    // -1 stands for a transfer cut short, whose count must lie between 1 and 99.
    qint64 lines;
    const char* port;
    TransferResult result;
    const char* reason;  // a part of it
  } cases[] = {
      {"a program sent whole",
       {{Field::MCFLOW, "1"}},
       [](RecordedRig& r) {
         r.rig.SetProgram(kProgram);
         r.rig.programs.Program(1).SetFilePath("/cnc/O1234.NC");
         r.rig.send.Send(1);
       },
       TransferDirection::kSend,
       "/cnc/O1234.NC",
       -1,
       5,
       "COM1 9600 7E1 XonXoff",
       TransferResult::kCompleted,
       ""},
      {"typed into the buffer, stopped",
       {{Field::MCFLOW, "2"}},
       [](RecordedRig& r) {
         // Twenty copies make 660 characters, about 0.7 seconds at 9600 bit/s with ten bits each,
         // so the stop comes while the program is still being sent. The path set next names no
         // real file, and the log says buffer instead.
         r.rig.SetProgram(QString::fromLatin1(kProgram).repeated(20));
         r.rig.programs.Program(1).SetFilePath("Unknown File/Data");
         r.rig.After(400, [&r] { r.rig.transfer.StopTransfer(); });
         r.rig.send.Send(1);
       },
       TransferDirection::kSend,
       "buffer",
       -1,
       -1,
       "COM1 9600 7E1 RtsCts",
       TransferResult::kStopped,
       ""},
      {"the port lost",
       {{Field::MCFLOW, "1"}},
       [](RecordedRig& r) {
         r.rig.SetProgram(QString::fromLatin1(kProgram).repeated(20));
         r.rig.After(400, [&r] { r.rig.bench.Line().Unplug(); });
         r.rig.send.Send(1);
       },
       TransferDirection::kSend,
       "buffer",
       -2,
       -1,
       "COM1 9600 7E1 XonXoff",
       TransferResult::kLostPort,
       "lost"},
      {"a binary file",
       {{Field::MCFLOW, "1"}},
       [](RecordedRig& r) {
         // The length is given because the bytes begin with a NUL, where a plain string would end.
         // The last two are above 0x7F and need eight data bits, and the port column is expected
         // to say 8N1 although the control is set to 7E1.
         const QByteArray bytes("\x00\x0A\x0D\x11\x13\xC8\xFF", 7);
         r.rig.programs.Program(1).SetFilePath(r.WriteFile("TOOL.BIN", bytes));
         qint64 listed = 0;
         QString listing("\t");
         AppendHexListing(listing, bytes, listed);
         r.rig.SetProgram(listing);
         r.rig.send.Send(1);
       },
       TransferDirection::kSendBinary,
       "TOOL.BIN",
       7,
       0,
       "COM1 9600 8N1 XonXoff",
       TransferResult::kCompleted,
       ""},
      {"a large file spooled from disk",
       {{Field::MCFLOW, "1"}},
       [](RecordedRig& r) {
         // The program text is only the spool header; the lines come from the file. Three are
         // counted: the blank one is not, and the last one is, though it has no line end.
         r.rig.programs.Program(1).SetFilePath(r.WriteFile("BIG.NC", "N1 X1\nN2 X2\n\nN3 X3"));
         r.rig.SetProgram(kSpoolHeader);
         r.rig.send.Send(1);
       },
       TransferDirection::kSendFromDisk,
       "BIG.NC",
       -1,
       3,
       "COM1 9600 7E1 XonXoff",
       TransferResult::kCompleted,
       ""},
      {"the wait for the start signal cancelled",
       {{Field::MCFLOW, "3"}},
       [](RecordedRig& r) {
         // The control never gives the start signal, so nothing goes out; the attempt still leaves
         // its entry, with 0 bytes and 0 lines.
         r.rig.SetProgram(kProgram);
         r.rig.After(2000, [&r] { r.rig.send.CancelWait(); });
         r.rig.send.Send(1);
       },
       TransferDirection::kSend,
       "buffer",
       0,
       0,
       "COM1 9600 7E1 XonXoff WaitXon",
       TransferResult::kCancelled,
       ""},
      {"a program received",
       {{Field::MCFLOW, "1"}, {Field::MCCRLF, "OFF"}},
       [](RecordedRig& r) {
         // The ten NULs count as received, 10 + 33 = 43 bytes, but the archived copy must equal
         // the program without them.
         r.rig.After(100, [&r] { r.rig.Cnc().Punch(QByteArray(10, '\0') + kProgram); });
         r.rig.After(3000, [&r] { r.rig.editor.Close(); });
         r.rig.receiver.StartReceive(1);
       },
       TransferDirection::kReceive,
       "archive",
       10 + kProgramSize,
       5,
       "COM1 9600 7E1 XonXoff",
       TransferResult::kCompleted,
       ""},
      {"a receive whose port was lost",
       {{Field::MCFLOW, "1"}, {Field::MCCRLF, "OFF"}},
       [](RecordedRig& r) {
         r.rig.After(100, [&r] { r.rig.Cnc().Punch(kProgram); });
         // The 33 bytes take only some 35 milliseconds on the line, so the program is complete
         // before the port goes. The archived copy is therefore whole, although the result is a
         // lost port.
         r.rig.After(1000, [&r] { r.rig.bench.Line().Unplug(); });
         r.rig.After(2000, [&r] { r.rig.editor.Close(); });
         r.rig.receiver.StartReceive(1);
       },
       TransferDirection::kReceive,
       "archive",
       kProgramSize,
       5,
       "COM1 9600 7E1 XonXoff",
       TransferResult::kLostPort,
       "lost"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig for each case means new folders and an empty log, so the single entry found can
    // only be this case's.
    RecordedRig r(c.settings);
    // The name has to be set before the run: it goes into the entry and names the folder of the
    // archived copy.
    r.rig.machines.Machine(1)[Field::MCNAME] = "MILL1";
    const QDateTime before = TheClock().CurrentDateTime();
    c.run(r);
    const std::vector<TransferEntry> entries = r.Entries();
    ASSERT_EQ(entries.size(), 1u);
    const TransferEntry& e = entries.front();
    EXPECT_GE(e.start, before);
    EXPECT_GE(e.end, e.start);
    EXPECT_LE(e.end, TheClock().CurrentDateTime());
    EXPECT_EQ(e.machineNumber, 1);
    EXPECT_EQ(e.machineName, "MILL1");
    EXPECT_EQ(e.direction, c.direction);
    if (QByteArray(c.file) == "archive") {
      EXPECT_TRUE(e.file.startsWith(QDir(r.data.path()).filePath("received/MILL1/")))
          << e.file.toStdString();
      EXPECT_EQ(ReadFile(e.file), kProgram);
    } else {
      // Only the end is compared, since the files lie in a temporary folder whose path differs
      // from run to run.
      EXPECT_TRUE(e.file.endsWith(QString::fromLatin1(c.file))) << e.file.toStdString();
    }
    // What reached the control, lost or not: a stop throws away what was still queued.
    const qint64 onLine = r.rig.Received().size();
    if (c.bytes == -2) {
      // After a lost port the entry may count up to 32 bytes more than arrived, but never fewer.
      EXPECT_GE(e.bytes, onLine);
      EXPECT_LE(e.bytes, onLine + 32);
    } else {
      EXPECT_EQ(e.bytes, c.bytes >= 0 ? c.bytes : onLine);
    }
    if (c.lines >= 0) {
      EXPECT_EQ(e.lines, c.lines);
    } else {
      EXPECT_GT(e.lines, 0);
      // The cases that use this bound send 20 copies of five lines, so fewer than 100 shows that
      // the transfer did not run to its end.
      EXPECT_LT(e.lines, 100);
    }
    EXPECT_EQ(e.port, c.port);
    // Compared as texts, so that a failure shows the words of the log.
    EXPECT_EQ(ResultText(e.result), ResultText(c.result));
    EXPECT_TRUE(e.reason.contains(QString::fromLatin1(c.reason))) << e.reason.toStdString();
    // The recorder had no trouble of its own to report, not even when the port was lost.
    EXPECT_TRUE(r.reports.empty());
  }
}

}  // namespace
}  // namespace quorva
