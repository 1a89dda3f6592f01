#include <QtGlobal>
#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/SystemClock.h"
#include "serial/QtSerialComponent.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/QuietPortFailureView.h"
#include "support/RecordingDialogs.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/TransferControl.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

// A control on the master side that takes the program on a thread of its own, and holds the
// line with an Xoff for half a second once it has some of it.
class HoldingMachine {
 public:
  HoldingMachine(PtyPeer& peer, qint64 holdAfter, qint64 expected)
      : peer_(peer), holdAfter_(holdAfter), expected_(expected), thread_([this] { Run(); }) {}
  ~HoldingMachine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the machine has the whole program (or gave up after 20 s).
  QByteArray Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  qint64 ArrivedWhileHeld() const { return arrivedWhileHeld_; }

 private:
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool held = false;
    std::chrono::steady_clock::time_point heldUntil;
    qint64 atXoff = 0;
    while (!stop_ && received_.size() < expected_ && std::chrono::steady_clock::now() < deadline) {
      if (!held && received_.size() >= holdAfter_) {
        held = true;
        atXoff = received_.size();
        peer_.Write(QByteArray(1, '\x13'));
        heldUntil = std::chrono::steady_clock::now() + 500ms;
      }
      if (held && heldUntil.time_since_epoch().count() != 0 &&
          std::chrono::steady_clock::now() >= heldUntil) {
        arrivedWhileHeld_ = received_.size() - atXoff;
        peer_.Write(QByteArray(1, '\x11'));
        heldUntil = {};
      }
      pollfd p{peer_.MasterHandle(), POLLIN, 0};
      if (poll(&p, 1, 5) > 0) received_ += peer_.ReadAvailable();
    }
  }

  PtyPeer& peer_;
  qint64 holdAfter_;
  qint64 expected_;
  std::atomic<bool> stop_{false};
  QByteArray received_;
  qint64 arrivedWhileHeld_ = -1;
  std::thread thread_;
};

TEST(PtyTransmit, AProgramHeldByXoffInTheMiddleArrivesExactly) {
  PtyPeer peer;
  ASSERT_TRUE(peer.IsOpen());
  const QByteArray saved = qgetenv("QUORVA_COM1");
  qputenv("QUORVA_COM1", peer.DeviceName().toLocal8Bit());

  SystemClock clock;
  ClockScope scope(clock);
  QtSerialComponent port;
  MachineTable machines;
  machines.SetMachineCount(1);
  machines.Machine(1) = MachineRecord::NewMachine();
  machines.Machine(1)[Field::MCBLKTIC] = "Fast";
  machines.Machine(1)[Field::MCDRATE] = "115200";
  machines.SetCurrentMachine(1);
  testing_support::QuietPortFailureView failure;
  PortControl control(port, machines, failure);
  control.ConfigurePort();
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();

  testing_support::MemoryTransmitView view;
  TransferControl transfer(port, view);
  DiskSender disk(port, machines, control, view, transfer);
  BlockTransmitter blocks(port, machines, control, view, transfer, disk);
  // Far more than a pseudo-terminal's buffers hold, so that much of it is still to be sent when
  // the machine holds the line.
  QString program;
  for (int n = 1; n <= 8000; ++n)
    program += QStringLiteral("N%1 G01 X%2 Y-3.5\r\n").arg(n).arg(n * 7);
  view.buffers[1].text = program;
  const QByteArray expected =
      QByteArray(50, '\0') + program.toLatin1() + "\r\n" + QByteArray(50, '\0');

  const qint64 holdAt = expected.size() / 4;
  HoldingMachine machine(peer, holdAt, expected.size());
  blocks.SendBuffer();
  const QByteArray received = machine.Received();

  qputenv("QUORVA_COM1", saved);
  EXPECT_EQ(received, expected);
  EXPECT_GE(machine.ArrivedWhileHeld(), 0) << "the hold ended before the program did";
  // What was already on its way through the pseudo-terminal's buffers still arrives, but most of
  // the program waited for the Xon.
  EXPECT_LT(machine.ArrivedWhileHeld(), expected.size() - holdAt - 100'000) << "the sender held";
}

}  // namespace
}  // namespace quorva

#endif
