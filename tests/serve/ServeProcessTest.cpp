// quorva-serve itself, as systemd runs it: its files read again when they change, and SIGTERM in
// the middle of a receive.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>

#include "record/TransferLog.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/ServeProcess.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

using testing_support::WaitUntil;

// Runs the real quorva-serve as a child process, with pseudo-terminals or quorva-vcnc playing the
// controls. A test writes the configuration, starts the service and polls its status text until
// the wanted state shows, and only then sends bytes or signals. Results are read from outside:
// saved programs in the temporary folder, the transfer log under its data folder, and the exit
// code. The one temporary folder holds configuration, programs, runtime folder and data alike.
class ServeProcessTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can use both terminals
  // without checking them again.
  void SetUp() override { ASSERT_TRUE(mill.IsOpen() && lathe.IsOpen()); }
  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  // EndSilence=600 keeps a pause in a test from ending a receive. The text ends inside its own
  // section, so keys appended after it belong to this line.
  QByteArray Line(const QString& name, const PtyPeer& peer) const {
    return "[" + name.toLatin1() + "]\nPort=" + QFile::encodeName(peer.DeviceName()) +
           "\nFolder=" + QFile::encodeName(dir.path()) + "\nPrefix=O\nEndSilence=600\n";
  }
  void WriteConfig(const QByteArray& text) const {
    QFile file(Path("quorva-serve.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
  }
  // A failed ASSERT returns from this helper only; the wait for a status that follows in each test
  // is what stops the test.
  void Start() {
    ASSERT_TRUE(serve.Start(QStringLiteral(QUORVA_SERVE_PATH), Path("quorva-serve.ini"),
                            Path("Quorva.ini")));
  }
  QString Status() const { return serve.Status(); }

  QTemporaryDir dir;
  PtyPeer mill;
  PtyPeer lathe;
  // Has to stay below dir: Path reads dir while this member is being built, and members are built
  // in the order they are declared.
  testing_support::ServeProcess serve{Path("run"), Path("data")};
};

TEST_F(ServeProcessTest, ReadsItsFileAgainWhenItChangesAndOnSighup) {
  WriteConfig(Line("MILL1", mill));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("[MILL1]") && Status().contains("listening"); }))
      << Status().toStdString();

  // No signal is sent for this change, so the service has to notice the new file by itself.
  WriteConfig(Line("MILL1", mill) + Line("LATHE2", lathe));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("[LATHE2]"); })) << Status().toStdString();
  EXPECT_TRUE(Status().contains("[MILL1]"));

  // A line in the middle of a receive changes only once the receive has ended.
  ASSERT_TRUE(lathe.Write("%\nO5\nN10 G1\n"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("receiving O5"); })) << Status().toStdString();
  // A setting of its own changed is a changed line too.
  WriteConfig(Line("MILL1", mill) + Line("LATHE2", lathe) + "RequestDelay=3\n");
  ::kill(static_cast<pid_t>(serve.Process().processId()), SIGHUP);
  // That nothing changes cannot be polled for, so the service gets a fixed time in which it could
  // wrongly drop the receive.
  QThread::msleep(300);
  EXPECT_TRUE(Status().contains("receiving O5")) << Status().toStdString();
  ASSERT_TRUE(lathe.Write("M30\n%\n"));
  // O5.NC is the prefix O, the number 5 and the default extension, as Line sets none.
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("O5.NC")); }))
      << "the receive ended and was saved first";

  WriteConfig(Line("MILL1", mill));
  ASSERT_TRUE(WaitUntil([&] { return !Status().contains("[LATHE2]"); })) << Status().toStdString();
}

TEST_F(ServeProcessTest, SigtermDuringAReceiveKeepsThePartialProgramAndExitsAtOnce) {
  WriteConfig(Line("MILL1", mill));
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
  ASSERT_TRUE(mill.Write("%\nO42\nN10 G1 X1\n"));
  // The test writes 16 bytes (2 + 4 + 10), but the count has each of the three line ends as CR LF,
  // which makes 19, the length of the archived text checked below.
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("receiving O42 (19 bytes)"); }))
      << Status().toStdString();

  QElapsedTimer ending;
  ending.start();
  serve.Process().terminate();
  ASSERT_TRUE(serve.Process().waitForFinished(5000));
  // Far below the 600 seconds of EndSilence: the service must not wait for the program to end.
  EXPECT_LT(ending.elapsed(), 2000);
  // Qt reports a process killed by a signal as a crash, so a normal exit shows that the service
  // handled SIGTERM and left by itself.
  EXPECT_EQ(serve.Process().exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(serve.Process().exitCode(), 0);

  QString problem;
  const auto page = TransferLog(Path("data/Quorva")).ReadNewest(10, problem);
  ASSERT_TRUE(page) << problem.toStdString();
  ASSERT_EQ(page->entries.size(), 1u);
  const TransferEntry& entry = page->entries.front();
  EXPECT_EQ(entry.direction, TransferDirection::kAutoReceive);
  EXPECT_EQ(entry.result, TransferResult::kStopped);
  QFile archived(entry.file);
  ASSERT_TRUE(archived.open(QIODevice::ReadOnly)) << entry.file.toStdString();
  EXPECT_EQ(archived.readAll(), "%\r\nO42\r\nN10 G1 X1\r\n");
}

// A control that holds an answer with Xoff and never sends Xon: --status says so and since when,
// --stop ends it and the line listens again, and a stray Xoff the control sends while nothing is
// being sent to it holds no answer after.
TEST_F(ServeProcessTest, AnAnswerHeldForGoodIsSaidAndEndedByStop) {
  // About 74,000 bytes, so that the answer is still under way when the Xoff arrives.
  QByteArray program = "%\nO1234\n";
  for (int n = 1; n <= 5000; ++n) program += "N" + QByteArray::number(n) + " G1 X1 Y2\n";
  program += "M30\n%";
  QFile file(Path("O1234.NC"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(program), program.size());
  file.close();
  // RequestDelay=0 replaces the default wait of 10 seconds before an answer, and MCEOB=LF keeps
  // the line ends as in the file, so that the bytes heard can be compared with it.
  WriteConfig(Line("MILL1", mill) + "RequestDelay=0\nMCEOB=LF\nMCBLKTIC=Fast\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();
  // Reading the Xon away matters: the wait below takes any byte waiting here as the start of the
  // answer.
  ASSERT_TRUE(WaitUntil([&] { return mill.ReadAvailable() == "\x11"; })) << "its Xon at the open";

  ASSERT_TRUE(mill.Write("%\nO9999\n(PRG=1234)\nM30\n%\n"));
  // The Xoff must come after the answer has begun, since one sent earlier holds nothing.
  ASSERT_TRUE(WaitUntil([&] { return mill.WaitingHere() > 0; }));
  ASSERT_TRUE(mill.Write("\x13"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("held by the control since"); }))
      << Status().toStdString();
  EXPECT_TRUE(Status().contains("[MILL1] MILL1 on " + mill.DeviceName() + ": sending O1234.NC ("))
      << Status().toStdString();

  QByteArray said;
  EXPECT_EQ(serve.Command(QStringLiteral(QUORVA_SERVE_PATH), {"--stop", "MILL1"}, said), 0) << said.toStdString();
  EXPECT_TRUE(said.startsWith("stopped: [MILL1] was sending O1234.NC")) << said.toStdString();
  ASSERT_TRUE(WaitUntil([&] { return Status().endsWith(": listening"); })) << Status().toStdString();
  // The same command now has to fail, as the line is listening again; a section that does not
  // exist fails as well.
  EXPECT_NE(serve.Command(QStringLiteral(QUORVA_SERVE_PATH), {"--stop", "MILL1"}, said), 0);
  EXPECT_TRUE(said.contains("in no transfer")) << said.toStdString();
  EXPECT_NE(serve.Command(QStringLiteral(QUORVA_SERVE_PATH), {"--stop", "LATHE9"}, said), 0);

  QString problem;
  const auto page = TransferLog(Path("data/Quorva")).ReadNewest(10, problem);
  ASSERT_TRUE(page) << problem.toStdString();
  ASSERT_FALSE(page->entries.empty());
  EXPECT_EQ(page->entries.front().direction, TransferDirection::kRequest);
  EXPECT_EQ(page->entries.front().result, TransferResult::kStopped);
  EXPECT_TRUE(page->entries.front().reason.contains("--stop"));

  // Whatever the stopped answer had sent is read away; then a stray Xoff, and a request.
  ASSERT_TRUE(WaitUntil([&] {
    // Emptied on each poll until nothing more comes, or the rest of the stopped answer would be
    // taken for part of the next one.
    mill.ReadAvailable();
    return mill.WaitingHere() == 0 && Status().endsWith(": listening");
  }));
  ASSERT_TRUE(mill.Write("\x13\r\n%\nO9999\n(PRG=1234)\nM30\n%\n"));
  QByteArray heard;
  ASSERT_TRUE(WaitUntil([&] {
    // The answer arrives in pieces, so they are gathered until the program's last block is there.
    heard += mill.ReadAvailable();
    return heard.contains("M30\n%");
  })) << Status().toStdString();
  // mid(2) leaves out the opening percent sign and its line end, so the comparison starts at O1234
  // and does not depend on how the answer is led in.
  EXPECT_TRUE(heard.contains(program.mid(2))) << "the whole program, unheld";
}

// The loop a setter tries at a desk: quorva-vcnc asks for a program as a control's operator does
// and saves what comes back, which is the program exactly.
TEST_F(ServeProcessTest, AQuorvaVcncControlGetsTheProgramItRequests) {
  const QByteArray program = "%\r\nO1234\r\nN10 G0 X10 Y10\r\nN20 G1 Z-2 F200\r\nN30 M30\r\n%";
  QFile file(Path("O1234.NC"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(program);
  file.close();
  const QString link = Path("ttyMILL1");
  QProcess control;
  // Both output streams are joined so that the count of overruns is found whichever one it is
  // written to.
  control.setProcessChannelMode(QProcess::MergedChannels);
  control.start(QStringLiteral(QUORVA_VCNC_PATH),
                {"--link", link, "--rate", "9600", "--bits", "8", "--parity", "none", "--gap", "1",
                 "--request", "1234", "--out", Path("got")});
  ASSERT_TRUE(control.waitForStarted());
  // The service's Port= names this link, so it has to exist before the service starts.
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(link); }));
  // Rate, bits and parity repeat what quorva-vcnc was started with; both ends must agree.
  WriteConfig("[MILL1]\nPort=" + QFile::encodeName(link) +
              "\nMCDRATE=9600\nMCDBITS=8\nMCPARITY=None\nFolder=" + QFile::encodeName(dir.path()) +
              "\nPrefix=O\nRequestDelay=0\n");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return !QDir(Path("got")).entryList(QDir::Files).isEmpty(); }))
      << Status().toStdString();
  const QString saved = QDir(Path("got")).entryList(QDir::Files).front();
  QFile got(QDir(Path("got")).filePath(saved));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  // Only white space at the two ends is forgiven; the CR LF between blocks has to come back
  // unchanged.
  EXPECT_EQ(got.readAll().trimmed(), program);
  control.terminate();
  // Waiting for the end first lets the read below get all that the control printed.
  control.waitForFinished(3000);
  EXPECT_TRUE(control.readAll().contains("0 overruns"));
}

}  // namespace
}  // namespace quorva

#endif
