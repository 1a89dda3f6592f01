// The service in this process on real pseudo-terminals: its file edited while its lines work.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "serve/ServeService.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

using testing_support::WaitUntil;

class ServeServiceTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mill.IsOpen() && lathe.IsOpen()); }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QByteArray Line(const QString& name, const PtyPeer& peer, const QByteArray& more = {}) const {
    return "[" + name.toLatin1() + "]\nPort=" + QFile::encodeName(peer.DeviceName()) +
           "\nFolder=" + QFile::encodeName(dir.path()) + "\nRequestDelay=0\nEndSilence=600\n" +
           more;
  }
  void Write(const QString& name, const QByteArray& text) const {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
  }
  // Edits the file as an editor saves it, and waits until the service has read it.
  void Edit(const QByteArray& text) {
    Write("quorva-serve.ini", text);
    service.Reload();
  }
  QString Status() {
    const QString status = service.Status().join(u'\n');
    if (status.contains("failed")) failedSeen = status;
    return status;
  }
  ServedLine& Served(const QString& section) {
    ServedLine* line = service.Line(section);
    EXPECT_NE(line, nullptr) << section.toStdString();
    return *line;
  }

  QTemporaryDir dir;
  PtyPeer mill;
  PtyPeer lathe;
  ServeService service{{Path("quorva-serve.ini"), Path("Quorva.ini"), Path("data"), {}}};
  QString failedSeen;  // a status that showed a line failed, should one ever have
};

TEST_F(ServeServiceTest, AnEditWhileAProgramIsPunchedLosesNothingAndNeverFailsTheLine) {
  Write("quorva-serve.ini", Line("MILL1", mill));
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("listening"); })) << Status().toStdString();

  ASSERT_TRUE(mill.Write("%\nO4321\nN10 G1 X1\n"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("receiving O4321"); }))
      << Status().toStdString();
  // Its own key and a setting of its port: both wait for the receive, and say so.
  Edit(Line("MILL1", mill, "RequestDelay=5\nMCDRATE=19200\n"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("waits for the transfer to end"); }))
      << Status().toStdString();
  EXPECT_TRUE(Status().contains("receiving O4321")) << Status().toStdString();

  ASSERT_TRUE(mill.Write("N20 G1 X2\nM30\n%\n"));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("O4321.NC")); }));
  QFile saved(Path("O4321.NC"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll(), "%\r\nO4321\r\nN10 G1 X1\r\nN20 G1 X2\r\nM30\r\n%");
  // Then the new line takes over the port: closed first, opened again, never failed.
  ASSERT_TRUE(WaitUntil([&] {
    return Served("MILL1").Config().machine[Field::MCDRATE] == "19200" &&
           Status().contains("listening") && !Status().contains("waits");
  })) << Status().toStdString();
  EXPECT_EQ(Served("MILL1").Config().requestDelaySeconds, 5);
  EXPECT_EQ(mill.SlaveBitsPerSecond(), 19200);

  // It still hears the control.
  ASSERT_TRUE(mill.Write("%\nO4322\nN10 G0 X0\nM30\n%\n"));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("O4322.NC")); }));
  EXPECT_TRUE(failedSeen.isEmpty()) << failedSeen.toStdString();
}

TEST_F(ServeServiceTest, AnIdleLineChangesAtOnceWhileAnotherDripFeeds) {
  QByteArray program = "%\nO5000\n";
  for (int n = 1; n <= 20000; ++n) program += "N" + QByteArray::number(n) + " G1 X1 Y2 F300\n";
  Write("O5000.NC", program + "M30\n%\n");
  Write("quorva-serve.ini", Line("MILL1", mill) + Line("LATHE2", lathe));
  ASSERT_TRUE(service.Start());
  ASSERT_TRUE(WaitUntil([&] { return Status().count("listening") == 2; })) << Status().toStdString();

  // The mill asks for a drip-feed and holds it: a feed hold, as long as it likes.
  ASSERT_TRUE(mill.Write("%\nO9998\n(PRG=5000)\nM30\n%\n"));
  ASSERT_TRUE(WaitUntil([&] { return mill.WaitingHere() > 0; }));
  ASSERT_TRUE(mill.Write("\x13"));
  ASSERT_TRUE(WaitUntil([&] { return Status().contains("drip-feeding"); })) << Status().toStdString();

  // The lathe's own keys and its port's settings change at once; the mill's change waits.
  Edit(Line("MILL1", mill, "EndSilence=4\n") +
       Line("LATHE2", lathe, "RequestDelay=7\nNotFoundReply=yes\n"));
  ASSERT_TRUE(WaitUntil([&] { return Served("LATHE2").Config().requestDelaySeconds == 7; }))
      << Status().toStdString();
  EXPECT_TRUE(Served("LATHE2").Config().notFoundReply);
  Edit(Line("MILL1", mill, "EndSilence=4\n") +
       Line("LATHE2", lathe, "RequestDelay=7\nNotFoundReply=yes\nMCDRATE=4800\n"));
  ASSERT_TRUE(WaitUntil([&] {
    return lathe.SlaveBitsPerSecond() == 4800 && Served("LATHE2").CurrentState() ==
                                                     ServedLine::State::kListening;
  })) << Status().toStdString();
  EXPECT_EQ(Served("MILL1").Config().endSilenceSeconds, 600);
  EXPECT_TRUE(Status().contains("[MILL1] MILL1 on " + mill.DeviceName() + ": drip-feeding"))
      << Status().toStdString();
  EXPECT_TRUE(Status().contains("waits for the transfer to end")) << Status().toStdString();

  // The lathe hears its control all the while.
  ASSERT_TRUE(lathe.Write("%\nO77\nN10 G0 Z1\nM30\n%\n"));
  ASSERT_TRUE(WaitUntil([&] { return QFile::exists(Path("O77.NC")); }));
  EXPECT_TRUE(failedSeen.isEmpty()) << failedSeen.toStdString();
}

}  // namespace
}  // namespace quorva

#endif
