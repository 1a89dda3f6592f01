// End-to-end tests of the real serial backend: QSerialPort on the slave side of a
// pseudo-terminal, the test playing the machine on the master side.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "common/Clock.h"
#include "serial/QtSerialComponent.h"
#include "support/PtyPeer.h"
#include "support/PtyReader.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/WaitUntil.h"

namespace quorva {
namespace {

constexpr char kXon = 17;
constexpr char kXoff = 19;

// Every byte value, Xon, Xoff and NUL included, in an order that repeats only every 256 * 251.
QByteArray Program(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

// Lets the component's events run until done() holds; false after limitMs.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
  return testing_support::WaitUntil(done, limitMs);
}

// Lets the component's events run for ms, calling step on every pass: for checking that
// something does not happen.
void RunFor(int ms, const std::function<void()>& step) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (elapsed.elapsed() < ms) {
    step();
    TheClock().Idle();
  }
}

class PtyLine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.IsOpen()) << "no pseudo-terminal";
    port_.SetPortIndex(0);
    port_.SetRateCode(6);
  }

  void Open(int flowMode) {
    port_.SetFlowMode(flowMode);
    port_.SetOpen(true);
    ASSERT_TRUE(port_.IsOpen()) << port_.LastError().toStdString();
  }

  // Everything the component has handed to its driver: a pseudo-terminal's driver sends at once.
  qint64 HandedOver(const QByteArray& sent) { return sent.size() - port_.OutCount(); }

  PtyPeer peer_;
  testing_support::ScopedEnvironmentVariable com1_{"QUORVA_COM1", peer_.DeviceName().toLocal8Bit()};
  QtSerialComponent port_;
};

class PtyLineInEveryFlowMode : public PtyLine, public testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(FlowModes, PtyLineInEveryFlowMode,
                         testing::Values(serial_code::kFlowNone, serial_code::kFlowXonXoff,
                                         serial_code::kFlowRtsCts));

TEST_P(PtyLineInEveryFlowMode, EveryByteSentArrivesOnceAndInOrder) {
  Open(GetParam());
  const QByteArray program = Program(40'000);
  PtyReader reader(peer_);
  for (const char byte : program) port_.SendByte(static_cast<unsigned char>(byte));
  ASSERT_TRUE(WaitUntil([&] { return port_.OutCount() == 0 && reader.ReceivedCount() >= 40'000; }));
  reader.Stop();
  EXPECT_EQ(reader.Received(), program);
}

TEST_P(PtyLineInEveryFlowMode, OutCountHoldsWhatThePeerHasNotReadAndEmptiesOnceItHas) {
  Open(GetParam());
  const QByteArray program = Program(60'000);  // far more than a pseudo-terminal holds
  port_.SendText(program);
  RunFor(20, [&] { port_.OutCount(); });
  EXPECT_GT(port_.OutCount(), 0);

  QByteArray received;
  ASSERT_TRUE(WaitUntil([&] {
    received += peer_.ReadAvailable();
    return port_.OutCount() == 0 && received.size() >= program.size();
  }));
  EXPECT_EQ(received, program);
}

// The component must stop at once when the Xoff reaches its driver, not when the event loop
// gets round to it, and must not have given the driver more than it can take back.
TEST_F(PtyLine, XoffStopsTheOutputAtOnceAndXonResumesItWithNothingLostOrRepeated) {
  Open(serial_code::kFlowXonXoff);
  const QByteArray program = Program(200'000);  // more than the line holds
  port_.SendText(program);
  QByteArray received;
  ASSERT_TRUE(WaitUntil([&] {
    port_.OutCount();
    received += peer_.ReadAvailable();
    return received.size() >= 3'000;
  }));
  ASSERT_GT(port_.OutCount(), 0);

  const qint64 handedBeforeXoff = HandedOver(program);
  // Room on the line again, and the component has not run since.
  received += peer_.ReadAvailable();
  ASSERT_TRUE(peer_.Write(QByteArray(1, kXoff)));
  ASSERT_TRUE(peer_.WaitUntilComponentCanSee());
  // The sender's next look at the queue, before any event has told the component of the Xoff,
  // once the component's own spacing of its driver writes has surely passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  port_.OutCount();
  // Everything handed over before the Xoff arrives; nothing more follows it.
  ASSERT_TRUE(WaitUntil([&] {
    port_.OutCount();
    received += peer_.ReadAvailable();
    return received.size() >= handedBeforeXoff;
  }));
  RunFor(30, [&] {
    port_.OutCount();
    received += peer_.ReadAvailable();
  });
  EXPECT_EQ(received.size(), handedBeforeXoff);
  EXPECT_TRUE(port_.IsHeldByXoff());
  EXPECT_EQ(port_.OutCount(), program.size() - handedBeforeXoff);

  ASSERT_TRUE(peer_.Write(QByteArray(1, kXon)));
  ASSERT_TRUE(WaitUntil([&] {
    received += peer_.ReadAvailable();
    return port_.OutCount() == 0 && received.size() >= program.size();
  }));
  EXPECT_EQ(received, program);
}

// A machine that holds the sender again and again while it sends one byte at a time, the
// machine reading on its own thread as a CNC would.
TEST_F(PtyLine, RepeatedHoldsWhileSendingLoseAndRepeatNothing) {
  Open(serial_code::kFlowXonXoff);
  const QByteArray program = Program(128 * 1024);
  PtyReader reader(peer_, {4096, 10});
  qsizetype queuedSoFar = 0;
  // The sender's view of the queue; the machine's Xoff goes out from here when it is due.
  const auto outCount = [&] {
    const int queued = port_.OutCount();
    if (reader.XoffDue()) reader.SendXoff(queuedSoFar - queued);
    return queued;
  };
  for (const char byte : program) {
    if (outCount() > 1100) {
      ASSERT_TRUE(WaitUntil([&] { return outCount() <= 1000; }, 20'000));
    }
    port_.SendByte(static_cast<unsigned char>(byte));
    ++queuedSoFar;
  }
  ASSERT_TRUE(WaitUntil([&] { return outCount() == 0 && reader.ReceivedCount() >= program.size(); },
                        20'000));
  reader.Stop();
  EXPECT_EQ(reader.Received(), program);
  // A hold is due 4 KB after the last one ended; what the pseudo-terminal already held when it
  // began (tens of KB) arrives during it, so how many fit in depends on the kernel's pace.
  EXPECT_GE(reader.Holds().size(), 2u);
}

// Serving many lines, text is gathered into large pieces and a full pseudo-terminal is filled
// again only after a pause. Sent block by block as a served line sends, far more than the
// pseudo-terminal holds, read slowly and held once by Xoff: every byte arrives once and in order,
// and nothing follows the Xoff once the component has seen it.
TEST_F(PtyLine, InBulkBlocksThroughAFullLineArriveExactAndStopAtAnXoff) {
  port_.SetBulkVirtualLine(true);
  Open(serial_code::kFlowXonXoff);
  const QByteArray program = Program(150'000);
  constexpr qsizetype kBlock = 25;
  qsizetype queued = 0;
  QByteArray received;
  // The served line's pace: blocks while no more than 2 KB waits, the machine reading a little.
  const auto step = [&] {
    while (queued < program.size() && port_.OutCount() <= 2048) {
      port_.SendText(program.mid(queued, kBlock));
      queued += std::min(kBlock, program.size() - queued);
    }
    received += peer_.ReadAvailable(4096);
  };
  ASSERT_TRUE(WaitUntil([&] {
    step();
    return received.size() >= 40'000;
  }, 20'000));

  ASSERT_TRUE(peer_.Write(QByteArray(1, kXoff)));
  ASSERT_TRUE(WaitUntil([&] {
    port_.OutCount();
    return port_.IsHeldByXoff();
  }));
  const qint64 handedBeforeXoff = queued - port_.OutCount();
  ASSERT_TRUE(WaitUntil([&] {
    port_.OutCount();
    received += peer_.ReadAvailable();
    return received.size() >= handedBeforeXoff;
  }));
  // Longer than the pause after a refusal and the component's own poll.
  RunFor(300, [&] {
    port_.OutCount();
    received += peer_.ReadAvailable();
  });
  EXPECT_EQ(received.size(), handedBeforeXoff);

  ASSERT_TRUE(peer_.Write(QByteArray(1, kXon)));
  ASSERT_TRUE(WaitUntil([&] {
    step();
    return queued == program.size() && port_.OutCount() == 0 && received.size() >= program.size();
  }, 20'000));
  EXPECT_EQ(received, program);
}

// In bulk a little text waits to be gathered, but a single character (a receive's Xoff) goes at
// once, and takes what waits with it in order.
TEST_F(PtyLine, InBulkASingleCharacterGoesAtOnce) {
  port_.SetBulkVirtualLine(true);
  Open(serial_code::kFlowNone);
  port_.SendText("N10");
  EXPECT_EQ(port_.OutCount(), 3);
  port_.SendByte(kXoff);
  EXPECT_EQ(port_.OutCount(), 0);
  QByteArray received;
  ASSERT_TRUE(WaitUntil([&] {
    received += peer_.ReadAvailable();
    return received.size() >= 4;
  }));
  EXPECT_EQ(received, QByteArray("N10") + kXoff);
}

struct FlowInputCase {
  int flowMode;
  QByteArray read;  // what ReadInput gives for "AB" Xoff "CD" Xon "EF" Xoff
  bool held;        // whether the output is held afterwards
};

class FlowCharacters : public PtyLine, public testing::WithParamInterface<FlowInputCase> {};

INSTANTIATE_TEST_SUITE_P(FlowModes, FlowCharacters,
                         testing::Values(FlowInputCase{serial_code::kFlowXonXoff, "ABCDEF", true},
                                         FlowInputCase{serial_code::kFlowNone,
                                                       "AB\x13"
                                                       "CD\x11"
                                                       "EF\x13",
                                                       false},
                                         FlowInputCase{serial_code::kFlowRtsCts,
                                                       "AB\x13"
                                                       "CD\x11"
                                                       "EF\x13",
                                                       false}));

TEST_P(FlowCharacters, AreFlowControlOnlyUnderXonXoff) {
  Open(GetParam().flowMode);
  const QByteArray incoming =
      "AB\x13"
      "CD\x11"
      "EF\x13";
  ASSERT_TRUE(peer_.Write(incoming));
  QByteArray read;
  ASSERT_TRUE(WaitUntil([&] {
    QByteArray chunk;
    port_.ReadInput(chunk);
    read += chunk;
    return read.size() >= GetParam().read.size() && port_.InCount() == 0 &&
           peer_.WaitingForComponent() == 0;
  }));
  EXPECT_EQ(read, GetParam().read);
  EXPECT_EQ(port_.IsHeldByXoff(), GetParam().held);

  port_.SendText("G01");
  QByteArray received;
  RunFor(30, [&] { received += peer_.ReadAvailable(); });
  EXPECT_EQ(received, GetParam().held ? QByteArray() : QByteArray("G01"));
}

TEST_F(PtyLine, FlushInputDiscardsWhatWaitsButKeepsAnXoffAmongIt) {
  Open(serial_code::kFlowXonXoff);
  ASSERT_TRUE(peer_.Write(QByteArray(500, 'x') + kXoff + QByteArray(20, 'y')));
  ASSERT_TRUE(peer_.WaitUntilComponentCanSee());
  ASSERT_TRUE(WaitUntil([&] { return peer_.WaitingForComponent() == 521; }));
  port_.FlushInput();
  EXPECT_EQ(port_.InCount(), 0);
  EXPECT_TRUE(port_.IsHeldByXoff());

  ASSERT_TRUE(peer_.Write(QByteArray("N10") + kXon));
  QByteArray read;
  ASSERT_TRUE(WaitUntil([&] {
    QByteArray chunk;
    port_.ReadInput(chunk);
    read += chunk;
    return read.size() >= 3 && !port_.IsHeldByXoff();
  }));
  EXPECT_EQ(read, "N10");
}

TEST_F(PtyLine, KeepsEveryReceivedByteFarBeyondTheBufferSize) {
  Open(serial_code::kFlowNone);
  port_.SetInBufferSize(8192);
  const QByteArray program = Program(30'000);
  std::thread machine([&] { peer_.Write(program, 10'000); });
  const bool arrived = WaitUntil([&] { return port_.InCount() >= program.size(); }, 10'000);
  machine.join();
  ASSERT_TRUE(arrived);
  QByteArray read;
  EXPECT_EQ(port_.ReadInput(read), program.size());
  EXPECT_EQ(read, program);
  EXPECT_EQ(port_.InCount(), 0);
}

// Under RTS/CTS a machine that sends while the program does not read is held by the driver,
// as its own buffer fills, rather than piling up in the component: the program would discard the
// pile, and the machine would have sent it for nothing.
TEST_F(PtyLine, RtsCtsLeavesInputInTheDriverOnceTheHoldLevelWaits) {
  port_.SetInHighLimit(2048);
  Open(serial_code::kFlowRtsCts);
  const QByteArray program = Program(150'000);  // more than the line and the hold level take
  std::atomic<bool> written{false};
  std::thread machine([&] { written = peer_.Write(program, 20'000); });
  ASSERT_TRUE(WaitUntil([&] { return port_.InCount() >= 2048; }));
  RunFor(30, [&] { port_.InCount(); });
  EXPECT_EQ(port_.InCount(), 2048);
  EXPECT_FALSE(written);

  QByteArray read;
  const bool all = WaitUntil(
      [&] {
        QByteArray chunk;
        port_.ReadInput(chunk);
        read += chunk;
        return read.size() >= program.size();
      },
      20'000);
  machine.join();
  ASSERT_TRUE(all);
  EXPECT_TRUE(written);
  EXPECT_EQ(read, program);
}

struct CloseCase {
  const char* name;
  int flowMode;
  bool holdFirst;  // the machine has sent Xoff, so the output waits in the component
};

class ClosingWithOutputPending : public PtyLine, public testing::WithParamInterface<CloseCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, ClosingWithOutputPending,
                         testing::Values(CloseCase{"HeldByXoff", serial_code::kFlowXonXoff, true},
                                         CloseCase{"PeerNotReading", serial_code::kFlowNone,
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ClosingWithOutputPending, DiscardsItAndDoesNotWait) {
  Open(GetParam().flowMode);
  if (GetParam().holdFirst) {
    ASSERT_TRUE(peer_.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(WaitUntil([&] { return port_.IsHeldByXoff(); }));
    port_.SendText(QByteArray(200, 'o'));
  } else {
    port_.SendText(QByteArray(60'000, 'o'));
  }
  RunFor(10, [&] { port_.OutCount(); });
  ASSERT_GT(port_.OutCount(), 0);
  port_.SetOpen(false);
  EXPECT_FALSE(port_.IsOpen());
  peer_.ReadAvailable();

  port_.SetOpen(true);
  ASSERT_TRUE(port_.IsOpen()) << port_.LastError().toStdString();
  EXPECT_FALSE(port_.IsHeldByXoff());
  port_.SendText("NEW");
  QByteArray received;
  ASSERT_TRUE(WaitUntil([&] {
    received += peer_.ReadAvailable();
    return received.size() >= 3;
  }));
  RunFor(20, [&] { received += peer_.ReadAvailable(); });
  EXPECT_EQ(received, "NEW");
}

// A pseudo-terminal cannot frame 7 bits or parity and has no modem lines; a machine set to 7E1
// must still work on a virtual port.
TEST_F(PtyLine, KeepsSettingsAVirtualLineCannotTake) {
  port_.SetDataBitsCode(serial_code::kDataBits7);
  port_.SetParityCode(serial_code::kParityEven);
  port_.SetDtrLine(true);
  Open(serial_code::kFlowXonXoff);

  EXPECT_NO_THROW({
    port_.SetRtsLine(true);
    port_.SetParityCode(serial_code::kParityOdd);
    port_.SetDataBitsCode(serial_code::kDataBits7);
    port_.SetStopBitsCode(serial_code::kStopBits2);
    port_.SetParityCode(serial_code::kParityEven);
    port_.SetFlowMode(serial_code::kFlowRtsCts);
    port_.SetRtsLine(false);
    port_.SetDtrLine(false);
    port_.SetFlowMode(serial_code::kFlowXonXoff);
  });
  EXPECT_EQ(port_.DataBitsCode(), serial_code::kDataBits7);
  EXPECT_EQ(port_.ParityCode(), serial_code::kParityEven);
  EXPECT_EQ(port_.StopBitsCode(), serial_code::kStopBits2);
  EXPECT_FALSE(port_.RtsLine());

  PtyReader reader(peer_);
  port_.SendText("%\r\nO1000\r\n");
  ASSERT_TRUE(WaitUntil([&] { return reader.ReceivedCount() >= 10; }));
  reader.Stop();
  EXPECT_EQ(reader.Received(), "%\r\nO1000\r\n");
}

// Every rate the setup dialog offers must really reach the line, set before the port opens or
// while it is open (a machine set to 115200 must not run at the rate it had before).
TEST_F(PtyLine, EveryRateCodeReachesTheLine) {
  const int expected[] = {150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  port_.SetRateCode(serial_code::kRate115200);
  Open(serial_code::kFlowNone);
  EXPECT_EQ(peer_.SlaveBitsPerSecond(), 115200);
  for (int code = 0; code <= serial_code::kRate115200; ++code) {
    port_.SetRateCode(code);
    EXPECT_EQ(peer_.SlaveBitsPerSecond(), expected[code]) << "rate code " << code;
  }
}

struct LossCase {
  const char* name;
  bool heldByXoff;  // the sender is waiting on a held line when the device goes
};

class VanishedPort : public PtyLine, public testing::WithParamInterface<LossCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, VanishedPort,
                         testing::Values(LossCase{"WhileSending", false},
                                         LossCase{"WhileHeldByXoff", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A USB adapter pulled out while a program goes: the sender must end with an error, not wait
// for ever on a queue that will never empty.
TEST_P(VanishedPort, ClosesTheComponentAndRaisesInTheSendersWait) {
  Open(serial_code::kFlowXonXoff);
  if (GetParam().heldByXoff) {
    ASSERT_TRUE(peer_.Write(QByteArray(1, kXoff)));
    ASSERT_TRUE(WaitUntil([&] { return port_.IsHeldByXoff(); }));
  }
  port_.SendText(Program(30'000));
  RunFor(10, [&] { port_.OutCount(); });
  peer_.HangUp();

  QString raised;
  ASSERT_TRUE(WaitUntil([&] {
    try {
      port_.OutCount();
      return false;
    } catch (const SerialError& error) {
      raised = QString::fromStdString(error.what());
      return true;
    }
  }));
  EXPECT_FALSE(port_.IsOpen());
  EXPECT_TRUE(raised.contains("lost")) << raised.toStdString();
  EXPECT_TRUE(port_.LastError().contains(peer_.DeviceName())) << port_.LastError().toStdString();
  EXPECT_THROW(port_.SendByte('x'), SerialError);
  EXPECT_THROW(port_.InCount(), SerialError);
}

TEST(QtSerialComponent, OpeningAMissingDeviceLeavesItClosedWithTheReason) {
  const testing_support::ScopedEnvironmentVariable com2("QUORVA_COM2", "/dev/quorva-no-such-port");
  QtSerialComponent port;
  port.SetPortIndex(1);
  port.SetOpen(true);

  EXPECT_FALSE(port.IsOpen());
  EXPECT_TRUE(port.LastError().contains("/dev/quorva-no-such-port"))
      << port.LastError().toStdString();
  EXPECT_THROW(port.OutCount(), SerialError);
  EXPECT_THROW(port.SendByte('%'), SerialError);
  QByteArray read;
  EXPECT_THROW(port.ReadInput(read), SerialError);
  EXPECT_THROW(port.FlushInput(), SerialError);
}

}  // namespace
}  // namespace quorva

#endif
