#include <QtGlobal>
#ifndef Q_OS_WIN

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/ReceiveLimits.h"
#include "support/CpuStarvation.h"
#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"
#include "support/PunchingMachine.h"
#include "support/QtPrinters.h"
#include "support/SocatPair.h"
#include "transmit/MemoryTransmitView.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

QByteArray NcProgram(qsizetype size) {
  QByteArray program;
  for (int n = 1; program.size() < size; ++n) {
    program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n * 3) + " F200\r\n";
  }
  return program;
}

// Receives on COM1, mapped to device, into an editor in memory until the whole program (or 60
// seconds' worth of trying) has arrived; punch starts the control once the port is open.
struct Outcome {
  QByteArray text;
  bool overflowNoted = false;
};
Outcome ReceiveOn(const QString& device, qsizetype expected, const std::function<void()>& punch) {
  testing_support::MachineOnDevice rig(device);
  ApplyReceiveLimits(rig.port);
  rig.Machine()[Field::MCCRLF] = "OFF";
  const bool open = rig.ConfigurePort();
  EXPECT_TRUE(open) << rig.port.LastError().toStdString();

  testing_support::MemoryEditorView editor;
  testing_support::MemoryTransmitView transmit;
  Receiver receiver(rig.port, rig.machines, rig.control, editor);
  const auto started = std::chrono::steady_clock::now();
  auto closer = rig.clock.CreateTicker(20, [&] {
    if (editor.text.text.size() >= expected || std::chrono::steady_clock::now() - started > 60s) {
      editor.Close();
    }
  });
  closer->SetEnabled(true);
  if (open) {
    punch();
    receiver.StartReceive(1);
  }
  return {editor.text.text.toLatin1(), editor.overflowNote.visible};
}

// A control on the master side punches a 100 KB program as fast as the pseudo-terminal takes it.
void ExpectAPunchedProgramArrivesExactly() {
  PtyPeer peer;
  ASSERT_TRUE(peer.IsOpen());
  const QByteArray program = NcProgram(100'000);
  std::unique_ptr<PunchingMachine> machine;
  const Outcome outcome = ReceiveOn(peer.DeviceName(), program.size(), [&] {
    machine = std::make_unique<PunchingMachine>(peer, program);
  });
  EXPECT_EQ(outcome.text.size(), program.size());
  EXPECT_TRUE(outcome.text == program) << "every byte, in order";
  EXPECT_FALSE(outcome.overflowNoted);
}

TEST(PtyReceive, AProgramPunchedAsFastAsThePortTakesItArrivesExactly) {
  ExpectAPunchedProgramArrivesExactly();
}

#ifdef Q_OS_LINUX
// The same on a machine so busy that the program gets little CPU: the program is late to hold
// the control every time, and must still keep every byte the control sent before it stopped.
TEST(PtyReceive, AProgramPunchedWhileTheProgramIsStarvedOfCpuArrivesExactly) {
  testing_support::CpuStarvation busy;
  if (!busy.Available()) GTEST_SKIP() << "cannot pin this process to one core";
  ExpectAPunchedProgramArrivesExactly();
}
#endif

// A sender as fast as the pseudo-terminal takes it, through a socat pair whose sending end obeys
// Xon/Xoff in its line discipline (stty ixon), as a terminal program punching a file into the
// README's virtual port does: the Xoff stops the sender in the kernel, and everything already on
// its way through socat and both terminals must still arrive.
TEST(PtyReceive, AProgramThroughASocatPairWithXonXoffInTheLineDisciplineArrivesExactly) {
  testing_support::SocatPair pair;
  if (!pair.IsReady()) GTEST_SKIP() << pair.Problem().toStdString();
  const int sender = ::open(QFile::encodeName(pair.First()).constData(), O_RDWR | O_NOCTTY);
  ASSERT_GE(sender, 0);
  termios settings{};
  ASSERT_EQ(tcgetattr(sender, &settings), 0);
  cfmakeraw(&settings);
  settings.c_iflag |= IXON;
  ASSERT_EQ(tcsetattr(sender, TCSANOW, &settings), 0);

  const QByteArray program = NcProgram(300'000);
  std::thread punching;
  const Outcome outcome = ReceiveOn(pair.Second(), program.size(), [&] {
    punching = std::thread([&] {
      for (qsizetype sent = 0; sent < program.size();) {
        const ssize_t n =
            ::write(sender, program.constData() + sent,
                    static_cast<size_t>(std::min<qsizetype>(4096, program.size() - sent)));
        if (n <= 0) break;
        sent += n;
      }
    });
  });
  // The sender may still be held by the last Xoff: closing its terminal ends its write.
  ::close(sender);
  punching.join();
  EXPECT_EQ(outcome.text.size(), program.size());
  EXPECT_TRUE(outcome.text == program) << "every byte, in order";
  EXPECT_FALSE(outcome.overflowNoted);
}

}  // namespace
}  // namespace quorva

#endif
