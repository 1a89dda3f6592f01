// quorva-vcnc as a user runs it, on its pseudo-terminal, with the program's own serial component,
// block transmitter and receive path on the other side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <memory>

#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/ReceiveLimits.h"
#include "support/CpuStarvation.h"
#include "support/DeviceSenders.h"
#include "support/MachineOnDevice.h"
#include "support/QtPrinters.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

// The virtual control, started with its options; it has printed the line that maps COM1 to it.
class VirtualCncProcess {
 public:
  explicit VirtualCncProcess(QStringList options) {
    // Its errors among its lines, in the order it printed them.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setProgram(QStringLiteral(QUORVA_VCNC_PATH));
    process_.setArguments(options);
    process_.start();
    const QString mapping = WaitForLine(QStringLiteral("QUORVA_COM1="));
    device_ = mapping.mid(mapping.indexOf(QLatin1Char('=')) + 1);
  }
  ~VirtualCncProcess() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QString Device() const { return device_; }
  // The first line of its output from here on that starts with prefix; empty after 60 s.
  QString WaitForLine(const QString& prefix) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      if (const QString line = NextLine(prefix); !line.isEmpty()) return line;
      if (std::chrono::steady_clock::now() > deadline || process_.state() == QProcess::NotRunning) {
        return {};
      }
      process_.waitForReadyRead(100);
    }
  }
  // The same without waiting: empty when no such line has come yet.
  QString NextLine(const QString& prefix) {
    while (process_.canReadLine()) {
      const QString line = QString::fromLocal8Bit(process_.readLine()).trimmed();
      output_ += line + QLatin1Char('\n');
      if (line.startsWith(prefix)) return line;
    }
    return {};
  }
  void PressKey() {
    process_.write("\n");
    process_.waitForBytesWritten(5000);
  }
  // Ctrl+C; its exit status, -1 when it did not end.
  int Interrupt() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(30000)) return -1;
    return process_.exitCode();
  }
  QString Output() const { return output_; }

 private:
  QProcess process_;
  QString device_;
  QString output_;
};

// The control's end of the line opened as Quorva opens it; closed again when it goes.
class PortOpenedByQuorva {
 public:
  explicit PortOpenedByQuorva(const QString& device)
      : handle_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
  ~PortOpenedByQuorva() {
    if (handle_ >= 0) ::close(handle_);
  }
  bool IsOpen() const { return handle_ >= 0; }
  bool Write(const QByteArray& bytes) {
    return ::write(handle_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
  }
  // Appends what the control has sent by now, after waiting up to waitMs for the first of it.
  void ReadInto(QByteArray& into, int waitMs) {
    pollfd readable{handle_, POLLIN, 0};
    if (::poll(&readable, 1, waitMs) <= 0) return;
    char chunk[256];
    ssize_t got = 0;
    while ((got = ::read(handle_, chunk, sizeof chunk)) > 0) into.append(chunk, got);
  }

 private:
  int handle_;
};

QString NcProgram(int blocks) {
  QString program = QStringLiteral("%\r\nO1234 (FLANGE)\r\n");
  for (int n = 1; n <= blocks; ++n) {
    program += QStringLiteral("N%1 G01 X%2 Y-3.5 F200\r\n").arg(n * 10).arg(n * 7);
  }
  return program + QStringLiteral("M30\r\n%\r\n");
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// What the control said of a program: "Received O1234.nc: 2876 bytes, ..., 5 holds, 0 overruns".
struct Summary {
  QString line;
  int holds = -1;
  qint64 overruns = -1;
};

Summary ReadSummary(const QString& line) {
  Summary summary{line};
  const QRegularExpressionMatch counts =
      QRegularExpression(QStringLiteral(", (\\d+) holds, (\\d+) overruns,")).match(line);
  if (counts.hasMatch()) {
    summary.holds = counts.captured(1).toInt();
    summary.overruns = counts.captured(2).toLongLong();
  }
  return summary;
}

// Sends a program with the block transmitter to a control at 9600 bit/s with a 256-byte buffer
// that the machine empties at 300 characters a second, and returns the control's summary. A block
// of about 25 characters every 40 ms comes slower than the line carries it but faster than the
// machine uses it, so the buffer fills and the control holds the sender again and again.
Summary SendToA256ByteControl(const QString& flow, QTemporaryDir& out, const QString& program) {
  // The program ends when the port closes: however late either end is scheduled, no quiet gap
  // cuts it in two.
  VirtualCncProcess cnc({"--out", out.path(), "--gap", "600", "--buffer", "256", "--rate", "9600",
                         "--consume", "300"});
  EXPECT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();
  {
    testing_support::MachineOnDevice rig(cnc.Device());
    rig.Machine()[Field::MCDRATE] = "9600";
    rig.Machine()[Field::MCFLOW] = flow;
    rig.Machine()[Field::MCBLKTIC] = "2";
    EXPECT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();

    testing_support::DeviceSenders senders(rig);
    senders.programs.Program(1).SetText(program);
    senders.blocks.SendBuffer(1);
  }
  const Summary summary = ReadSummary(cnc.WaitForLine(QStringLiteral("Received ")));
  EXPECT_FALSE(summary.line.isEmpty()) << cnc.Output().toStdString();
  std::printf("%s\n", summary.line.toLocal8Bit().constData());
  return summary;
}

// 1,600 bytes, held by Xon/Xoff.
void ExpectAProgramArrivesWholeWithoutOverruns() {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString program = NcProgram(60);
  const Summary summary = SendToA256ByteControl(QStringLiteral("1"), out, program);
  const QByteArray saved = ReadFile(out.filePath(QStringLiteral("O1234.nc")));
  // The block transmitter ends the last block too.
  const QByteArray expected = program.toLatin1() + "\r\n";
  EXPECT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(saved == expected) << "byte for byte";
  EXPECT_EQ(summary.overruns, 0) << summary.line.toStdString();
  EXPECT_GT(summary.holds, 0) << "the control held the sender";
  EXPECT_TRUE(
      summary.line.contains(QStringLiteral("leader 50 NUL (standard), trailer 50 NUL (standard)")))
      << summary.line.toStdString();
}

TEST(VirtualCncLine, AProgramFromTheBlockTransmitterIsHeldAndArrivesByteForByteWithNoOverrun) {
  ExpectAProgramArrivesWholeWithoutOverruns();
}

#ifdef Q_OS_LINUX
// Both ends on one core with a busy loop: each is late in turn, and still nothing comes while the
// control's buffer is full.
TEST(VirtualCncLine, AProgramArrivesWithNoOverrunOnAMachineStarvedOfCpu) {
  testing_support::CpuStarvation busy;
  if (!busy.Available()) GTEST_SKIP() << "cannot pin this process to one core";
  ExpectAProgramArrivesWholeWithoutOverruns();
}
#endif

// A machine set to no flow control takes no notice of the Xoff: the control's buffer overflows,
// it counts what it would have lost, and still saves everything that came.
TEST(VirtualCncLine, ASenderThatIgnoresTheXoffOverrunsTheControl) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString program = NcProgram(60);
  const Summary summary = SendToA256ByteControl(QStringLiteral("0"), out, program);
  EXPECT_EQ(ReadFile(out.filePath(QStringLiteral("O1234.nc"))).size(), program.size() + 2);
  EXPECT_GT(summary.overruns, 0) << summary.line.toStdString();
}

// 4,000 bytes written into the pseudo-terminal at once, as a sender that is not paced by the
// line can, to a control at 38400 bit/s (3,840 characters a second) whose machine uses 1,920 a
// second. Holding by Xon/Xoff, it cannot call back what is already on the line and overruns;
// holding by RTS/CTS, it takes nothing while it holds and loses nothing.
TEST(VirtualCncLine, ABurstWrittenAtOnceComesAtTheLineRate) {
  const QByteArray program = NcProgram(155).toLatin1();
  ASSERT_GT(program.size(), 4000);
  for (const bool rts : {false, true}) {
    SCOPED_TRACE(rts ? "RTS/CTS" : "Xon/Xoff");
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QStringList options = {"--out", out.path(), "--gap", "600", "--rate", "38400"};
    if (rts) options << "--rts";
    VirtualCncProcess cnc(options);
    ASSERT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();
    {
      PortOpenedByQuorva port(cnc.Device());
      ASSERT_TRUE(port.IsOpen());
      ASSERT_FALSE(cnc.WaitForLine(QStringLiteral("The port was opened.")).isEmpty());
      ASSERT_TRUE(port.Write(program));
    }
    const Summary summary = ReadSummary(cnc.WaitForLine(QStringLiteral("Received ")));
    ASSERT_FALSE(summary.line.isEmpty()) << cnc.Output().toStdString();
    std::printf("%s\n", summary.line.toLocal8Bit().constData());
    EXPECT_TRUE(ReadFile(out.filePath(QStringLiteral("O1234.nc"))) == program);
    EXPECT_GT(summary.holds, 0) << summary.line.toStdString();
    if (rts) {
      EXPECT_EQ(summary.overruns, 0) << summary.line.toStdString();
    } else {
      // It takes a second and more, in which the machine uses 2,000 and the buffer holds 256.
      EXPECT_GT(summary.overruns, 1000) << summary.line.toStdString();
    }
  }
}

// The control punches a file at 9600 bit/s when a key is pressed; the receive path takes it into
// the editor exactly.
TEST(VirtualCncLine, APunchedFileArrivesInTheReceivePathExactly) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QByteArray program = NcProgram(60).toLatin1();
  const QString file = folder.filePath(QStringLiteral("punch.nc"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(program), program.size());
  }
  VirtualCncProcess cnc({"--punch", file, "--rate", "9600"});
  ASSERT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();

  testing_support::MachineOnDevice rig(cnc.Device());
  ApplyReceiveLimits(rig.port);
  rig.Machine()[Field::MCCRLF] = "OFF";
  ASSERT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();
  ASSERT_FALSE(cnc.WaitForLine(QStringLiteral("The port was opened.")).isEmpty())
      << cnc.Output().toStdString();

  testing_support::MemoryEditorView editor;
  testing_support::MemoryTransmitView transmit;
  Receiver receiver(rig.port, rig.machines, rig.control, editor);
  const auto started = std::chrono::steady_clock::now();
  bool pressed = false;
  bool punched = false;
  // Once the receive runs, the operator presses PUNCH at the control, and closes the editor when
  // the control has punched its trailer too.
  auto operatorAtTheControl = rig.clock.CreateTicker(20, [&] {
    if (!pressed) {
      pressed = true;
      cnc.PressKey();
    }
    punched = punched || !cnc.NextLine(QStringLiteral("Punched ")).isEmpty();
    if ((punched && editor.text.text.size() >= program.size()) ||
        std::chrono::steady_clock::now() - started > 60s) {
      editor.Close();
    }
  });
  operatorAtTheControl->SetEnabled(true);
  receiver.StartReceive(1);

  const QByteArray received = editor.text.text.toLatin1();
  EXPECT_EQ(received.size(), program.size());
  EXPECT_TRUE(received == program) << "every byte, in order";
  EXPECT_TRUE(punched) << cnc.Output().toStdString();
}

// A requesting control punches its request, leader and trailer as for a punched file, once the
// port is opened, and then takes the PC's answer as any program it receives.
TEST(VirtualCncLine, ARequestIsPunchedWhenThePortOpensAndTheAnswerIsSaved) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  VirtualCncProcess cnc(
      {"--out", out.path(), "--gap", "1", "--request", "FLANGE_2.nc", "--request-number", "0042"});
  ASSERT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();
  const QByteArray leader(50, '\0');
  const QByteArray request = leader + "%\nO0042\n(PRG=FLANGE_2.nc)\nM30\n%\n" + leader;
  const QByteArray answer = "%\r\nO1234 (FLANGE)\r\nN10 G0 X1\r\nM30\r\n%\r\n";

  PortOpenedByQuorva port(cnc.Device());
  ASSERT_TRUE(port.IsOpen());
  QByteArray got;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (got.size() < request.size() && std::chrono::steady_clock::now() < deadline) {
    port.ReadInto(got, 100);
  }
  // Everything is out once it says so: nothing may follow the trailer.
  ASSERT_FALSE(
      cnc.WaitForLine(QStringLiteral("Punched the request for FLANGE_2.nc (O0042)")).isEmpty())
      << cnc.Output().toStdString();
  port.ReadInto(got, 0);
  EXPECT_TRUE(got == request) << got.toHex().toStdString();

  // Quorva starts its receive with an Xoff and an Xon: they are no program of their own, and no
  // part of the answer.
  ASSERT_TRUE(port.Write("\x13\x11" + answer));
  EXPECT_FALSE(cnc.WaitForLine(QStringLiteral("Received O1234.nc")).isEmpty())
      << cnc.Output().toStdString();
  EXPECT_TRUE(ReadFile(out.filePath(QStringLiteral("O1234.nc"))) == answer);
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"O1234.nc"});
  port.ReadInto(got, 0);
  EXPECT_EQ(got.size(), request.size()) << "the request went once";
}

// Ctrl+C in the middle of a program: what came is saved before the control ends, and its link
// goes with it.
TEST(VirtualCncLine, CtrlCSavesTheProgramBeingReceivedAndRemovesTheLink) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  const QString link = out.filePath(QStringLiteral("cnc1"));
  VirtualCncProcess cnc({"--out", out.path(), "--gap", "600", "--link", link});
  ASSERT_EQ(cnc.Device(), link) << cnc.Output().toStdString();
  ASSERT_TRUE(QFileInfo(link).isSymLink());
  testing_support::MachineOnDevice rig(cnc.Device());
  ASSERT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();
  const QByteArray part = QByteArray(50, '\0') + "O42\r\nN10 G0 X1\r\n";
  for (const char c : part) rig.port.SendByte(static_cast<unsigned char>(c));
  // Handed to the system: whatever the control has not read yet waits in the pseudo-terminal.
  while (rig.port.OutCount() > 0) rig.clock.Idle();
  // The port stays open: only Ctrl+C ends this program.
  EXPECT_EQ(cnc.Interrupt(), 0) << cnc.Output().toStdString();
  EXPECT_TRUE(ReadFile(out.filePath(QStringLiteral("O42.nc"))) == "O42\r\nN10 G0 X1\r\n")
      << cnc.Output().toStdString();
  EXPECT_FALSE(QFileInfo::exists(link));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
}

// Nothing has opened the port when the control starts, and it says so; it tells of the open only
// once Quorva has made it, and of the close.
TEST(VirtualCncLine, AtTheStartItWaitsForQuorvaToOpenThePort) {
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  VirtualCncProcess cnc({"--out", out.path()});
  ASSERT_FALSE(cnc.WaitForLine(QStringLiteral("Waiting for Quorva to open the port.")).isEmpty())
      << cnc.Output().toStdString();
  // A key makes it look at the port at once.
  cnc.PressKey();
  ASSERT_FALSE(cnc.WaitForLine(QStringLiteral("A key does nothing here")).isEmpty())
      << cnc.Output().toStdString();
  EXPECT_FALSE(cnc.Output().contains(QStringLiteral("The port was opened.")))
      << cnc.Output().toStdString();
  {
    PortOpenedByQuorva port(cnc.Device());
    ASSERT_TRUE(port.IsOpen());
    cnc.PressKey();
    EXPECT_FALSE(cnc.WaitForLine(QStringLiteral("The port was opened.")).isEmpty())
        << cnc.Output().toStdString();
  }
  EXPECT_FALSE(cnc.WaitForLine(QStringLiteral("The port was closed.")).isEmpty())
      << cnc.Output().toStdString();
}

// The README's first command names a folder that is not there yet: it is made, and the first
// program goes into it.
TEST(VirtualCncLine, AMissingOutFolderIsMadeAndTheFirstProgramGoesIntoIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString out = folder.filePath(QStringLiteral("cnc-received/MILL1"));
  VirtualCncProcess cnc({"--out", out, "--gap", "600"});
  ASSERT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();
  EXPECT_TRUE(QFileInfo(out).isDir());
  {
    PortOpenedByQuorva port(cnc.Device());
    ASSERT_TRUE(port.IsOpen());
    ASSERT_TRUE(port.Write("O77\r\nN10 G0 X1\r\n"));
  }
  EXPECT_FALSE(cnc.WaitForLine(QStringLiteral("Received O77.nc")).isEmpty())
      << cnc.Output().toStdString();
  EXPECT_TRUE(ReadFile(QDir(out).filePath(QStringLiteral("O77.nc"))) == "O77\r\nN10 G0 X1\r\n");
}

// What the program ended with and printed: its exit status, or -1 when it was still running after
// a minute and had to be killed.
struct Ended {
  int status = -1;
  QString output;
};

Ended RunToTheEnd(const QStringList& options) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral(QUORVA_VCNC_PATH), options);
  Ended ended;
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished(5000);
  } else {
    ended.status = process.exitCode();
  }
  ended.output = QString::fromLocal8Bit(process.readAll());
  return ended;
}

// A folder it cannot save into and a file it cannot punch are refused at the start, with the
// reason, before it offers a port to Quorva. A FIFO would have blocked it in the open.
TEST(VirtualCncLine, FilesItCannotUseAreRefusedAtTheStartWithTheReason) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("a-file.nc"));
  const QString fifo = folder.filePath(QStringLiteral("a-fifo"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QStringList options;
    QString says;
  } cases[] = {
      {{"--out", file}, "--out " + file + " is not a folder"},
      {{"--out", file + "/received"},
       "--out " + file + "/received could not be made: Not a directory"},
      {{"--punch", fifo}, "cannot punch " + fifo + ": it is a FIFO, not a regular file"},
      {{"--punch", folder.path()},
       "cannot punch " + folder.path() + ": it is a folder, not a regular file"},
      {{"--punch", file + ".missing"},
       "cannot punch " + file + ".missing: No such file or directory"},
  };
  for (const auto& c : cases) {
    const Ended ended = RunToTheEnd(c.options);
    EXPECT_EQ(ended.status, 1) << ended.output.toStdString();
    EXPECT_TRUE(ended.output.contains(QStringLiteral("quorva-vcnc: ") + c.says))
        << ended.output.toStdString();
    EXPECT_FALSE(ended.output.contains(QStringLiteral("QUORVA_COM"))) << c.says.toStdString();
  }
}

// The file to punch is read again at each key: one that has become a FIFO meanwhile is refused
// without opening it, and Ctrl+C still ends the control.
TEST(VirtualCncLine, APunchFileThatBecameAFifoIsRefusedAtTheKeyAndCtrlCStillEndsIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("O1.nc"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("O1\r\nM30\r\n");
  }
  VirtualCncProcess cnc({"--punch", path});
  ASSERT_FALSE(cnc.Device().isEmpty()) << cnc.Output().toStdString();
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  PortOpenedByQuorva port(cnc.Device());
  ASSERT_TRUE(port.IsOpen());
  cnc.PressKey();
  EXPECT_FALSE(
      cnc.WaitForLine(QStringLiteral("quorva-vcnc: cannot punch %1: it is a FIFO").arg(path))
          .isEmpty())
      << cnc.Output().toStdString();
  EXPECT_EQ(cnc.Interrupt(), 0) << cnc.Output().toStdString();
}

}  // namespace
}  // namespace quorva
