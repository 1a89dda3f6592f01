#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "common/LayoutUnits.h"
#include "receive/ReceiveEditorWindow.h"
#include "shell/MainWindow.h"
#include "sim/SimHub.h"
#include "sim/SimSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/SimulatedMainWindowTest.h"
#include "support/ScriptedDialogs.h"

namespace quorva {
namespace {

// A new operator's day on the real main window, in virtual time, with a control at 1200 bit/s
// 7E1 (the new-machine settings) cabled to COM1: add a machine, open a program, send it, receive
// one and move it into the transmit buffer.
class DailyTasksTest : public SimulatedMainWindowTest {
 protected:
  DailyTasksTest() : SimulatedMainWindowTest("1200 7E1") {}
  void SetUp() override { OpenWindow(); }

  MachineIconArea* Icons() const { return window->Harness().upper->IconArea(); }
  void RightClick(int machine) const {
    const QPoint at(7, 5);
    QTest::mouseRelease(Icons()->Icon(machine), Qt::RightButton, {}, at);
    QTest::mouseClick(Icons()->Icon(machine), Qt::RightButton, {}, at);
  }
  void Choose(const QString& caption) const {
    for (int i = 0; i < MachineMenu::kItemCount; ++i) {
      if (window->Harness().menu->Item(i)->text() == caption) {
        QTest::mouseClick(window->Harness().menu->Item(i), Qt::LeftButton);
      }
    }
  }
};

TEST_F(DailyTasksTest, AddOpenSendReceiveAndEnqueue) {
  QTest::mouseDClick(Icons()->AddMachineIcon(), Qt::LeftButton);
  ASSERT_EQ(window->Harness().machines.MachineCount(), 1);
  QTest::mouseClick(Icons()->Icon(1), Qt::LeftButton);
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();

  const QString path = QDir(dir.path()).filePath("PART1.NC");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("%\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n");
  file.close();
  dialogs.files = {path};
  dialogs.answers = {Answer::Yes};  // the folder becomes the machine's default
  RightClick(1);
  Choose("Open");
  TransmitPane* pane = window->Harness().transmit;
  ASSERT_EQ(pane->Queue(1)->count(), 1);
  EXPECT_EQ(window->Harness().programs.Program(1).Text(), "%\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n");
  EXPECT_EQ(window->Harness().machines.Machine(1)[Field::MCFOLDER], dir.path());

  QTest::mouseClick(pane->SendButton(), Qt::LeftButton);
  const QByteArray nuls(50, '\0');
  EXPECT_EQ(cnc.ReceivedBytes(), nuls + "%\r\nN10 G0 X5\r\nN20 M30\r\n%\r\n\r\n" + nuls);
  EXPECT_EQ(pane->Percent()->text(), "100%");
  EXPECT_FALSE(pane->StopButton()->isVisible());

  // Receive CNC Data: the control punches a program, the editor shows it, Enqueue moves it.
  const QByteArray punched = "%\r\nO0002\r\nN10 G1 X1\r\nM30\r\n%\r\n";
  QString arrived;
  const auto editorWatch = OnNextModal<ReceiveEditorWindow>([&](ReceiveEditorWindow* editor) {
    cnc.Punch(punched);
    auto* pump = new QTimer(editor);
    QObject::connect(pump, &QTimer::timeout, editor, [&, editor, pump] {
      // Nothing else lets virtual time pass while the modal window waits for the operator.
      clock.Idle();
      arrived = editor->TextArea().Text();
      if (arrived == QString::fromLatin1(punched) || clock.Elapsed() > sim::Milliseconds(60'000)) {
        pump->stop();
        emit editor->enqueueRequested();
      }
    });
    pump->start(0);
  });
  QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton);
  EXPECT_EQ(arrived, QString::fromLatin1(punched));
  EXPECT_EQ(window->Harness().programs.Program(1).Text(), QString::fromLatin1(punched));
  EXPECT_EQ(pane->FileName(1)->text(), "Unknown File/Data");
  EXPECT_FALSE(window->Harness().receiving.Receive().ReceiveTimer().IsEnabled());
  EXPECT_TRUE(port.IsOpen()) << "the machine's port again after the receive";
}

}  // namespace
}  // namespace quorva
