#include <QtGlobal>
#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "record/TransferMeter.h"
#include "support/DeviceSenders.h"
#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"
#include "support/QtPrinters.h"
#include "support/WatchedSerialDriver.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

// What may reach the machine after its Xoff has reached the component's driver. The component
// hands a pseudo-terminal its queue in pieces of 32 bytes and reads its input before each piece
// (a pseudo-terminal has no line rate to pace by and no output queue to watch), so at most the
// piece it was handing over as the Xoff arrived follows it. What it had handed over before that
// was already in the kernel's buffers and arrives whatever the component does.
constexpr qint64 kPieceAfterXoff = 32;

// A control on the master side that takes the program on a thread of its own, and holds the
// line with an Xoff for half a second once it has some of it. It notes how much the component
// had handed over once the Xoff had reached its driver (seen waiting there, or read by it), and
// how much of the program arrived beyond that by the end of the hold.
class HoldingMachine {
 public:
  HoldingMachine(PtyPeer& peer, const testing_support::WatchedSerialDriver& driver,
                 qint64 holdAfter, qint64 expected)
      : peer_(peer), driver_(driver), holdAfter_(holdAfter), expected_(expected) {
    thread_ = std::thread([this] { Run(); });
  }
  ~HoldingMachine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the machine has the whole program (or gave up after 20 s).
  QByteArray Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  // -1 until the Xoff had reached the component's driver.
  qint64 HandedBeforeXoffArrived() const { return handedAtArrival_; }
  // -1 until the hold has ended.
  qint64 ArrivedBeyondThat() const { return overrun_; }

 private:
  enum class Hold { kNotYet, kXoffUnderway, kHolding, kOver };

  void Run() {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Hold hold = Hold::kNotYet;
    std::chrono::steady_clock::time_point heldUntil;
    std::array<char, 4096> chunk{};
    while (!stop_ && received_.size() < expected_ && std::chrono::steady_clock::now() < deadline) {
      if (hold == Hold::kNotYet && received_.size() >= holdAfter_) {
        hold = Hold::kXoffUnderway;
        peer_.Write(QByteArray(1, '\x13'));
        heldUntil = std::chrono::steady_clock::now() + 500ms;
      }
      if (hold == Hold::kXoffUnderway &&
          (peer_.WaitingForComponent() > 0 || driver_.XoffsRead() > 0)) {
        // Counted after the arrival was seen: never less than what had been handed over when it
        // came, so a loaded machine can only make the overrun look smaller, not larger.
        handedAtArrival_ = driver_.HandedOver();
        hold = Hold::kHolding;
      }
      if (hold == Hold::kHolding && std::chrono::steady_clock::now() >= heldUntil) {
        overrun_ = received_.size() - handedAtArrival_;
        peer_.Write(QByteArray(1, '\x11'));
        hold = Hold::kOver;
      }
      // One read at a time, so that the hold begins close to its place in the program however
      // fast the program comes; short looks while the Xoff is on its way, so that its arrival is
      // seen soon after it comes.
      pollfd p{peer_.MasterHandle(), POLLIN, 0};
      if (poll(&p, 1, hold == Hold::kXoffUnderway ? 1 : 5) <= 0) continue;
      const ssize_t got = ::read(peer_.MasterHandle(), chunk.data(), chunk.size());
      if (got > 0) received_.append(chunk.data(), got);
    }
  }

  PtyPeer& peer_;
  const testing_support::WatchedSerialDriver& driver_;
  qint64 holdAfter_;
  qint64 expected_;
  std::atomic<bool> stop_{false};
  QByteArray received_;
  std::atomic<qint64> handedAtArrival_{-1};
  std::atomic<qint64> overrun_{-1};
  std::thread thread_;
};

TEST(PtyTransmit, AProgramHeldByXoffInTheMiddleArrivesExactly) {
  PtyPeer peer;
  ASSERT_TRUE(peer.IsOpen());
  auto watched = std::make_unique<testing_support::WatchedSerialDriver>();
  const testing_support::WatchedSerialDriver& driver = *watched;
  testing_support::MachineOnDevice rig(peer.DeviceName(), std::move(watched));
  rig.Machine()[Field::MCBLKTIC] = "Fast";
  rig.Machine()[Field::MCDRATE] = "115200";
  ASSERT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();

  testing_support::DeviceSenders senders(rig);
  // Far more than a pseudo-terminal's buffers hold, so that much of it is still to be sent when
  // the machine holds the line.
  QString program;
  for (int n = 1; n <= 8000; ++n)
    program += QStringLiteral("N%1 G01 X%2 Y-3.5\r\n").arg(n).arg(n * 7);
  senders.programs.Program(1).SetText(program);
  const QByteArray expected =
      QByteArray(50, '\0') + program.toLatin1() + "\r\n" + QByteArray(50, '\0');

  HoldingMachine machine(peer, driver, expected.size() / 4, expected.size());
  senders.blocks.SendBuffer(1);
  const QByteArray received = machine.Received();

  EXPECT_EQ(received, expected);
  ASSERT_GE(machine.ArrivedBeyondThat(), 0) << "the program had all arrived before the hold ended";
  EXPECT_LT(machine.HandedBeforeXoffArrived(), expected.size())
      << "the Xoff came while the program was still being sent";
  EXPECT_LE(machine.ArrivedBeyondThat(), kPieceAfterXoff) << "the sender held";
}

// A pseudo-terminal takes the first kilobytes of a program at once, far faster than the machine's
// line: the time left shown never drops below the line time of what is left at the machine's
// rate and framing, while the machine reads nothing and once it reads faster than any line.
TEST(PtyTransmit, TheTimeLeftIsNeverBelowTheLineTimeOfWhatIsLeft) {
  PtyPeer peer;
  ASSERT_TRUE(peer.IsOpen());
  testing_support::MachineOnDevice rig(peer.DeviceName());
  rig.Machine()[Field::MCBLKTIC] = "Fast";
  rig.Machine()[Field::MCDRATE] = "9600";
  ASSERT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();
  testing_support::DeviceSenders senders(rig);
  QString program;
  for (int n = 1; n <= 8000; ++n)
    program += QStringLiteral("N%1 G01 X%2 Y-3.5\r\n").arg(n).arg(n * 7);
  senders.programs.Program(1).SetText(program);
  const double characterSeconds = CharacterSeconds(rig.port);
  ASSERT_GT(characterSeconds, 0);

  // The machine reads nothing until the title has shown a time left a few times, then everything.
  std::atomic<bool> reading{false};
  std::atomic<bool> done{false};
  QByteArray received;
  std::thread machine([&] {
    while (!done) {
      pollfd ready{peer.MasterHandle(), POLLIN, 0};
      if (!reading || ::poll(&ready, 1, 20) <= 0) {
        if (!reading) std::this_thread::sleep_for(5ms);
        continue;
      }
      received += peer.ReadAvailable();
    }
    received += peer.ReadAvailable();
  });

  int timesShown = 0;
  int ticks = 0;
  double worst = 1e9;  // the least of time shown over line time left
  // Reads the meter as the window's title does, every tenth of a second.
  auto watch = rig.clock.CreateTicker(100, [&] {
    // A machine that never saw a time left reads anyway, so that the send ends.
    if (++ticks > 300) reading = true;
    senders.transfer.SampleMeter();
    const TransferMeter& meter = senders.transfer.Meter();
    const std::optional<double> left = meter.SecondsLeft();
    if (!left) return;
    qint64 queued = 0;
    try {
      queued = rig.port.OutCount();
    } catch (const SerialError&) {
      return;
    }
    const qint64 bytesLeft = meter.Total() - meter.BytesOnLine(queued);
    if (bytesLeft <= 0) return;
    worst = std::min(worst, *left / (static_cast<double>(bytesLeft) * characterSeconds));
    if (++timesShown >= 5) reading = true;
  });
  watch->SetEnabled(true);
  senders.transfer.BeginTransfer({});  // as the Send command begins every transfer
  senders.blocks.SendBuffer(1);
  senders.transfer.EndTransfer(TransferResult::kCompleted);
  watch->SetEnabled(false);
  done = true;
  machine.join();

  EXPECT_GE(timesShown, 5) << "no time left was shown";
  EXPECT_GE(worst, 0.999) << "a time left below the line time of what was left";
  EXPECT_EQ(received.size(), 50 + program.size() + 2 + 50);
}

}  // namespace
}  // namespace quorva

#endif
