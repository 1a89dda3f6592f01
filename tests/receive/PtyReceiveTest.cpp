#include <QtGlobal>
#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/SystemClock.h"
#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/QtSerialComponent.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/QuietPortFailureView.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

// A control punching a program on the master side as fast as the pseudo-terminal takes it, in
// small pieces, stopping on every Xoff it gets and going on at the Xon.
class PunchingMachine {
 public:
  PunchingMachine(PtyPeer& peer, QByteArray program)
      : peer_(peer), program_(std::move(program)), thread_([this] { Run(); }) {}
  ~PunchingMachine() {
    stop_ = true;
    thread_.join();
  }
  int Xoffs() const { return xoffs_; }

 private:
  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    qsizetype sent = 0;
    bool held = false;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      for (const char c : peer_.ReadAvailable()) {
        if (c == '\x13') held = true, ++xoffs_;
        if (c == '\x11') held = false;
      }
      if (held || sent == program_.size()) {
        pollfd p{peer_.MasterHandle(), POLLIN, 0};
        poll(&p, 1, 2);
        continue;
      }
      const QByteArray piece = program_.mid(sent, 64);
      if (!peer_.Write(piece, 1000)) continue;
      sent += piece.size();
    }
  }

  PtyPeer& peer_;
  QByteArray program_;
  std::atomic<bool> stop_{false};
  std::atomic<int> xoffs_{0};
  std::thread thread_;
};

TEST(PtyReceive, AProgramPunchedAsFastAsThePortTakesItArrivesExactly) {
  PtyPeer peer;
  ASSERT_TRUE(peer.IsOpen());
  const QByteArray saved = qgetenv("QUORVA_COM1");
  qputenv("QUORVA_COM1", peer.DeviceName().toLocal8Bit());

  SystemClock clock;
  ClockScope scope(clock);
  QtSerialComponent port;
  port.SetInBufferSize(8192);
  port.SetInHighLimit(2048);
  port.SetInLimit(256);
  MachineTable machines;
  machines.SetMachineCount(1);
  machines.Machine(1) = MachineRecord::NewMachine();
  machines.Machine(1)[Field::MCCRLF] = "OFF";
  machines.SetCurrentMachine(1);
  testing_support::QuietPortFailureView failure;
  PortControl control(port, machines, failure);
  control.ConfigurePort();
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();

  QByteArray program;
  for (int n = 1; program.size() < 100'000; ++n) {
    program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n * 3) + " F200\r\n";
  }
  testing_support::MemoryEditorView editor;
  testing_support::MemoryTransmitView transmit;
  Receiver receiver(port, machines, control, editor, transmit);
  const auto started = std::chrono::steady_clock::now();
  auto closer = clock.CreateTicker(20, [&] {
    if (editor.text.text.size() >= program.size() ||
        std::chrono::steady_clock::now() - started > 30s) {
      editor.Close();
    }
  });
  closer->SetEnabled(true);

  PunchingMachine machine(peer, program);
  receiver.StartReceive();

  qputenv("QUORVA_COM1", saved);
  EXPECT_EQ(editor.text.text.toLatin1(), program);
  EXPECT_FALSE(editor.overflowNote.visible);
}

}  // namespace
}  // namespace quorva

#endif
