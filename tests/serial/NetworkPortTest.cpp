// End-to-end tests of network ports: the program's own serial component, senders and receiver on
// COM1 mapped to a real ser2net on 127.0.0.1, whose device is a pseudo-terminal that the test
// plays as the machine on the master side.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "receive/MemoryEditorView.h"
#include "receive/Receiver.h"
#include "serial/NetworkSerialDriver.h"
#include "serial/PortDriver.h"
#include "serial/ReceiveLimits.h"
#include "serial/TelnetSession.h"
#include "support/CpuStarvation.h"
#include "support/DeviceSenders.h"
#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"
#include "support/PtyReader.h"
#include "support/PunchingMachine.h"
#include "support/QtPrinters.h"
#include "support/RecordingDialogs.h"
#include "support/Ser2Net.h"
#include "support/SilentServer.h"
#include "support/WatchedSerialDriver.h"
#include "support/WaitUntil.h"
#include "transmit/ProgramText.h"
#include "transmit/SendCommand.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;
using testing_support::Ser2Net;
using Accepter = Ser2Net::Accepter;

// What may reach the machine after its Xoff has reached the component, beyond what the component
// had already put on the socket by then: one piece, as on a local pseudo-terminal.
constexpr qint64 kPieceAfterXoff = 32;

bool WaitUntil(const std::function<bool()>& done, int limitMs = 10'000) {
  return testing_support::WaitUntil(done, limitMs);
}

std::string AccepterName(const testing::TestParamInfo<Accepter>& info) {
  return info.param == Accepter::kRfc2217 ? "Rfc2217" : "RawTcp";
}

// Machine 1 on COM1 through ser2net at 115200 8N1 with Xon/Xoff, with the transmit side of the
// program around it; the component's driver is watched.
struct NetworkRig {
  // driver: the program's own (PortDriver) when none is given.
  explicit NetworkRig(const QString& url, std::unique_ptr<SerialDriver> driver = nullptr)
      : watched(new testing_support::WatchedSerialDriver(driver ? std::move(driver)
                                                                : std::make_unique<PortDriver>())),
        machine(url, std::unique_ptr<SerialDriver>(watched)) {
    machine.Machine()[Field::MCDRATE] = "115200";
    machine.Machine()[Field::MCFLOW] = "1";
    ApplyReceiveLimits(machine.port);
  }
  bool Configure() { return machine.ConfigurePort(); }
  SerialComponent& Port() { return machine.port; }

  testing_support::WatchedSerialDriver* watched;  // owned by the component
  testing_support::MachineOnDevice machine;
  testing_support::DeviceSenders senders{machine};
  testing_support::RecordingDialogs dialogs;
  std::unique_ptr<Ticker> inputGuard =
      machine.clock.CreateTicker(100, [this] { senders.transfer.GuardInput(); });
  SendCommand send{machine.port, machine.machines, senders.programs,
                   senders.view, senders.transfer, senders.blocks,
                   senders.disk, dialogs,          *inputGuard};
};

// ser2net in front of a pseudo-terminal, and the machine on COM1 mapped to it.
class ThroughSer2Net : public testing::TestWithParam<Accepter> {
 protected:
  void SetUp() override {
    if (Ser2Net::Program().isEmpty()) {
      GTEST_SKIP() << "ser2net is not installed (scripts/setup-deps installs it)";
    }
    ASSERT_TRUE(peer.IsOpen()) << "no pseudo-terminal";
    server = std::make_unique<Ser2Net>(peer.DeviceName(), GetParam());
    ASSERT_TRUE(server->IsReady()) << server->Problem().toStdString();
    rig = std::make_unique<NetworkRig>(server->Url());
  }
  bool IsRfc2217() const { return GetParam() == Accepter::kRfc2217; }

  PtyPeer peer;
  std::unique_ptr<Ser2Net> server;
  std::unique_ptr<NetworkRig> rig;
};

INSTANTIATE_TEST_SUITE_P(Accepters, ThroughSer2Net,
                         testing::Values(Accepter::kRfc2217, Accepter::kRawTcp), AccepterName);

QByteArray Nuls(int count) {
  return QByteArray(count, '\0');
}

struct StreamCase {
  const char* name;
  const char* mode;
  const char* blockEnd;
  QString program;
  QByteArray expected;
};

// The two-line program of the block transmitter's worked example (block delay "5", block space
// on), in every NC mode; a block end of CR alone followed by block space (CR NUL, which a Telnet
// without binary mode would eat); and a program with the bytes 255 and 254 in it (IAC and DONT).
std::vector<StreamCase> StreamCases() {
  const QString twoLines = QStringLiteral("N10 G0\r\nN20 X5\r\n");
  const QByteArray standard =
      Nuls(50) + "N10 G0\r\n" + Nuls(2) + "N20 X5\r\n" + Nuls(2) + "\r\n" + Nuls(2) + Nuls(50);
  const QByteArray okuma =
      Nuls(20) + "\x12" + Nuls(1) + "N10 G0\r\nN20 X5\r\n\r\n" + Nuls(20) + "\x14" + Nuls(20);
  QString withIac = QStringLiteral("N10 (") + QChar(0xff) + QChar(0xfe) + QStringLiteral(")\r\n");
  return {
      {"Standard", "STANDARD", "CRLF", twoLines, standard},
      {"Fanuc", "FANUC", "CRLF", twoLines, standard},
      {"Pullmax", "PULLMAX", "CRLF", twoLines,
       Nuls(50) + "N10 G0\r\n" + Nuls(2) + "N20 X5\r\n" + Nuls(2) + "\r\n" + Nuls(2) + "\n\n\n\n"},
      {"Okuma", "OKUMA", "CRLF", twoLines, okuma},
      {"CrThenBlockSpace", "STANDARD", "CR", twoLines,
       Nuls(50) + "N10 G0\r" + Nuls(2) + "N20 X5\r" + Nuls(2) + "\r" + Nuls(2) + Nuls(50)},
      {"Iac", "STANDARD", "CRLF", withIac,
       Nuls(50) + QByteArray("N10 (\xff\xfe)\r\n") + Nuls(2) + "\r\n" + Nuls(2) + Nuls(50)},
  };
}

TEST_P(ThroughSer2Net, EveryNcModesStreamArrivesByteForByte) {
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  PtyReader machine(peer);
  qint64 expectedSoFar = 0;
  for (const StreamCase& c : StreamCases()) {
    SCOPED_TRACE(c.name);
    rig->machine.Machine()[Field::MCMODE] = QString::fromLatin1(c.mode);
    rig->machine.Machine()[Field::MCEOB] = QString::fromLatin1(c.blockEnd);
    rig->machine.Machine()[Field::MCBLKTIC] = "5";
    rig->machine.Machine()[Field::MCBLKNUL] = "ON";
    ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
    rig->senders.programs.Program(1).SetText(c.program);
    // A click on Send just after a transfer ends is taken for one meant for Stop.
    ASSERT_TRUE(WaitUntil([&] { return rig->send.TakesClicks(); }));
    rig->send.Send(1);
    ASSERT_TRUE(rig->dialogs.shown.empty()) << rig->dialogs.shown[0].text.toStdString();
    expectedSoFar += c.expected.size();
    ASSERT_TRUE(WaitUntil([&] { return machine.ReceivedCount() >= expectedSoFar; }));
    const QByteArray received = machine.Received().right(c.expected.size());
    EXPECT_EQ(received.size(), c.expected.size());
    EXPECT_TRUE(received == c.expected) << received.toHex(' ').toStdString();
  }
  machine.Stop();
  EXPECT_EQ(machine.Received().size(), expectedSoFar) << "nothing more, nothing doubled";
}

TEST_P(ThroughSer2Net, ABinaryFileWithEveryByteValueArrivesUnchanged) {
  rig->machine.Machine()[Field::MCBLKTIC] = "Fast";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  QByteArray bytes;
  for (int round = 0; round < 4; ++round) {
    for (int value = 255; value >= 0; --value) bytes += static_cast<char>(value);
    bytes += QByteArray(3, '\xff');  // IAC IAC IAC
  }
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(QStringLiteral("part.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  QString listing(QStringLiteral("\t"));
  qint64 listed = 0;
  AppendHexListing(listing, bytes, listed);
  rig->senders.programs.Program(1).SetText(listing);
  rig->senders.programs.Program(1).SetFilePath(path);

  PtyReader machine(peer);
  rig->send.Send(1);
  ASSERT_TRUE(WaitUntil([&] { return machine.ReceivedCount() >= bytes.size(); }));
  machine.Stop();
  EXPECT_EQ(machine.Received().size(), bytes.size());
  EXPECT_TRUE(machine.Received() == bytes);
}

// A control taking a program on a thread of its own that holds the line with an Xoff a hundred
// times, for a moment each, once `between` bytes have arrived since its last Xon: every hold
// stops a flowing stream, and the holds need about a hundred times that much of the program
// however long the machine takes. For each hold it notes what arrived beyond what the component
// had put on the socket by the time the Xoff had reached it (seen read by its driver). It gives up
// only when nothing has moved for a while, neither a byte nor a hold, so a slow machine is waited
// for and a stuck one is not.
class RepeatedlyHoldingMachine {
 public:
  static constexpr int kHolds = 100;

  RepeatedlyHoldingMachine(PtyPeer& peer, const testing_support::WatchedSerialDriver& driver,
                           qint64 between, qint64 expected)
      : peer_(peer), driver_(driver), between_(between), expected_(expected) {
    thread_ = std::thread([this] { Run(); });
  }
  ~RepeatedlyHoldingMachine() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Waits until the machine has the whole program (or gave up, stuck).
  QByteArray Received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }
  int Holds() const { return holds_; }
  qint64 LargestOverrun() const { return largestOverrun_; }
  // The most that arrived between an Xoff written and its Xon.
  qint64 LargestDuringAHold() const { return largestDuringAHold_; }
  bool GaveUp() const { return gaveUp_; }

 private:
  enum class Hold { kNotYet, kXoffUnderway, kHolding };
  static constexpr auto kStuckAfter = 30s;

  void Run() {
    auto lastProgress = std::chrono::steady_clock::now();
    Hold hold = Hold::kNotYet;
    qint64 handedAtArrival = 0;
    qint64 receivedAtXon = 0;
    qint64 receivedAtXoff = 0;
    int xoffsSeen = 0;
    std::chrono::steady_clock::time_point heldUntil;
    std::array<char, 4096> chunk{};
    while (!stop_ && received_.size() < expected_) {
      const auto now = std::chrono::steady_clock::now();
      if (now - lastProgress > kStuckAfter) {
        gaveUp_ = true;
        break;
      }
      if (hold == Hold::kNotYet && holds_ < kHolds &&
          received_.size() - receivedAtXon >= between_) {
        xoffsSeen = driver_.XoffsRead();
        receivedAtXoff = received_.size();
        peer_.Write(QByteArray(1, '\x13'));
        hold = Hold::kXoffUnderway;
      }
      if (hold == Hold::kXoffUnderway && driver_.XoffsRead() > xoffsSeen) {
        handedAtArrival = driver_.HandedOver();
        heldUntil = now + 20ms;
        hold = Hold::kHolding;
        lastProgress = now;
      }
      if (hold == Hold::kHolding && now >= heldUntil) {
        largestOverrun_ = std::max<qint64>(largestOverrun_, received_.size() - handedAtArrival);
        largestDuringAHold_ =
            std::max<qint64>(largestDuringAHold_, received_.size() - receivedAtXoff);
        ++holds_;
        receivedAtXon = received_.size();
        peer_.Write(QByteArray(1, '\x11'));
        hold = Hold::kNotYet;
        lastProgress = now;
      }
      pollfd p{peer_.MasterHandle(), POLLIN, 0};
      if (poll(&p, 1, hold == Hold::kNotYet ? 5 : 1) <= 0) continue;
      const ssize_t got = ::read(peer_.MasterHandle(), chunk.data(), chunk.size());
      if (got > 0) {
        received_.append(chunk.data(), got);
        lastProgress = std::chrono::steady_clock::now();
      }
    }
  }

  PtyPeer& peer_;
  const testing_support::WatchedSerialDriver& driver_;
  qint64 between_;
  qint64 expected_;
  std::atomic<bool> stop_{false};
  QByteArray received_;
  std::atomic<int> holds_{0};
  std::atomic<qint64> largestOverrun_{0};
  std::atomic<qint64> largestDuringAHold_{0};
  std::atomic<bool> gaveUp_{false};
  std::thread thread_;
};

TEST_P(ThroughSer2Net, AnXoffHoldsTheOutputWithinAPieceAndAHundredHoldsLoseAndDoubleNothing) {
  rig->machine.Machine()[Field::MCBLKTIC] = "Fast";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  // A hold starts once 100 bytes have arrived since the last Xon. What arrives during a hold is
  // what was on its way when the Xoff was written plus at most a piece: some tens of bytes over
  // RFC 2217, paced at the line rate, and over raw TCP, which nothing paces, what the sender
  // hands over while the Xoff crosses the server: up to a few thousand on loopback. The program
  // leaves room for that at every hold, so all hundred come before its end.
  constexpr qint64 kBetween = 100;
  const qsizetype length = IsRfc2217() ? 30'000 : 400'000;
  QString program;
  for (int n = 1; program.size() < length; ++n) {
    program += QStringLiteral("N%1 G01 X%2 Y-3.5\r\n").arg(n).arg(n * 7);
  }
  rig->senders.programs.Program(1).SetText(program);
  const QByteArray expected = Nuls(50) + program.toLatin1() + "\r\n" + Nuls(50);

  RepeatedlyHoldingMachine machine(peer, *rig->watched, kBetween, expected.size());
  rig->senders.blocks.SendBuffer(1);
  const QByteArray received = machine.Received();

  EXPECT_FALSE(machine.GaveUp()) << "nothing moved for 30 s with " << received.size() << " of "
                                 << expected.size() << " bytes there";
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected) << "nothing lost or doubled";
  EXPECT_EQ(machine.Holds(), RepeatedlyHoldingMachine::kHolds)
      << "at most " << machine.LargestDuringAHold() << " bytes arrived during a hold";
  EXPECT_LE(machine.LargestOverrun(), kPieceAfterXoff);
  RecordProperty("largest_during_a_hold", static_cast<int>(machine.LargestDuringAHold()));
}

// The machine starts punching the moment the port configuration is over, which closed and opened
// the port again: nothing it sends may be lost to the server closing and opening its device.
void ExpectAPunchedProgramArrivesExactly(NetworkRig* rig, PtyPeer& peer) {
  rig->machine.Machine()[Field::MCCRLF] = "OFF";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  QByteArray program = "%\r\nO1234\r\n";
  for (int n = 1; program.size() < 100'000; ++n) {
    program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n * 3) + " F200\r\n";
  }
  testing_support::MemoryEditorView editor;
  Receiver receiver(rig->Port(), rig->machine.machines, rig->machine.control, editor);
  // As the main window wires them: the 100 ms input guard leaves a receive's input alone.
  rig->senders.transfer.SetReceiveWatch([&] { return receiver.IsReceiving(); });
  const auto started = std::chrono::steady_clock::now();
  auto closer = rig->machine.clock.CreateTicker(20, [&] {
    if (editor.text.text.size() >= program.size() ||
        std::chrono::steady_clock::now() - started > 60s) {
      editor.Close();
    }
  });
  closer->SetEnabled(true);
  PunchingMachine machine(peer, program);
  receiver.StartReceive(1);

  const QByteArray text = editor.text.text.toLatin1();
  EXPECT_EQ(text.size(), program.size());
  EXPECT_TRUE(text == program) << "every byte, in order";
  EXPECT_FALSE(editor.overflowNote.visible);
}

TEST_P(ThroughSer2Net, AProgramPunchedAtTheMachineArrivesExactly) {
  ExpectAPunchedProgramArrivesExactly(rig.get(), peer);
}

#ifdef Q_OS_LINUX
// The same while the program gets little CPU: it is late to read and to hold the machine.
TEST_P(ThroughSer2Net, AProgramPunchedWhileTheProgramIsStarvedOfCpuArrivesExactly) {
  testing_support::CpuStarvation busy;
  if (!busy.Available()) GTEST_SKIP() << "cannot pin this process to one core";
  ExpectAPunchedProgramArrivesExactly(rig.get(), peer);
}
#endif

// The machine's settings at ConfigurePort and changes on the open port reach ser2net's port by
// RFC 2217, where the pseudo-terminal keeps them (its rate, stop bits and RTS/CTS; it keeps no
// word length or parity). A raw TCP port keeps the server's own settings.
TEST_P(ThroughSer2Net, ThePortSettingsReachTheServersPortOnlyOverRfc2217) {
  const auto flags = [&] { return peer.SlaveControlFlags(); };
  const auto matches = [&](int rate, bool twoStopBits, bool rtsCts) {
    return peer.SlaveBitsPerSecond() == rate && ((flags() & CSTOPB) != 0) == twoStopBits &&
           ((flags() & CRTSCTS) != 0) == rtsCts;
  };
  // Whatever was sent before these bytes has been done by the server once they arrive.
  const auto settled = [&] {
    rig->Port().SendText("~");
    QByteArray arrived;
    return WaitUntil([&] {
      arrived += peer.ReadAvailable();
      return arrived.contains('~');
    });
  };

  rig->machine.Machine()[Field::MCDRATE] = "19200";
  rig->machine.Machine()[Field::MCSBITS] = "2";
  rig->machine.Machine()[Field::MCFLOW] = "2";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(IsRfc2217() ? matches(19200, true, true) : matches(9600, false, false))
      << peer.SlaveBitsPerSecond() << " bit/s, flags " << std::hex << flags();

  // The Send command and the port scan change settings on the open port.
  rig->Port().SetRateCode(serial_code::kRate115200);
  rig->Port().SetStopBitsCode(serial_code::kStopBits1);
  ASSERT_TRUE(settled());
  EXPECT_TRUE(IsRfc2217() ? matches(115200, false, true) : matches(9600, false, false));

  rig->machine.Machine()[Field::MCDRATE] = "4800";
  rig->machine.Machine()[Field::MCFLOW] = "1";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  ASSERT_TRUE(settled());
  EXPECT_TRUE(IsRfc2217() ? matches(4800, true, false) : matches(9600, false, false));
}

TEST_P(ThroughSer2Net, KillingTheServerMidTransferEndsItWithTheMessageWithinThreeSeconds) {
  rig->machine.Machine()[Field::MCBLKTIC] = "Fast";
  ASSERT_TRUE(rig->Configure()) << rig->Port().LastError().toStdString();
  QString program;
  for (int n = 1; program.size() < 400'000; ++n) program += QStringLiteral("N%1 X1\r\n").arg(n);
  rig->senders.programs.Program(1).SetText(program);
  PtyReader machine(peer);
  QElapsedTimer sinceKill;
  auto killer = rig->machine.clock.CreateTicker(5, [&] {
    if (!sinceKill.isValid() && machine.ReceivedCount() > 5'000) {
      server->Kill();
      sinceKill.start();
    }
  });
  killer->SetEnabled(true);

  rig->send.Send(1);

  ASSERT_TRUE(sinceKill.isValid()) << "the transfer ended before the server was killed";
  EXPECT_LT(sinceKill.elapsed(), 3000);
  EXPECT_LT(machine.ReceivedCount(), program.size());
  ASSERT_EQ(rig->dialogs.shown.size(), 1u);
  EXPECT_EQ(rig->dialogs.shown[0].title, "Can't send");
  const QString text = rig->dialogs.shown[0].text;
  EXPECT_TRUE(text.startsWith("The connection to the port was lost during the transfer: "))
      << text.toStdString();
  EXPECT_TRUE(text.contains(server->Url())) << text.toStdString();
  EXPECT_FALSE(rig->Port().IsOpen());
  EXPECT_EQ(rig->senders.view.percent.text, "0%");
  machine.Stop();
}

// A serial device server of a few lines that speaks RFC 2217 as the test tells it: it agrees to
// binary mode and the COM port option, keeps the device data the client sends with Telnet taken
// off, and sends the COM port messages and the device data it is given. ser2net's device here is
// a pseudo-terminal, which has no CTS and never runs out of room, so it never sends these.
class ScriptedComPortServer {
 public:
  ScriptedComPortServer() {
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      client_ = server_.nextPendingConnection();
      ++connections_;
      client_->write(
          Bytes({kIac, TelnetSession::kDo, TelnetSession::kBinary, kIac, TelnetSession::kWill,
                 TelnetSession::kBinary, kIac, TelnetSession::kDo, TelnetSession::kComPort}));
      QObject::connect(client_, &QTcpSocket::readyRead, [this] {
        const QByteArray bytes = client_->readAll();
        wire_ += bytes;
        Take(bytes);
      });
    });
  }
  bool IsListening() const { return listening_; }
  QString Url() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(server_.serverPort()); }
  // Sends the COM port message command (a server's number: the client's plus 100) with value.
  void Tell(uchar command, const QByteArray& value = {}) {
    client_->write(Bytes({kIac, TelnetSession::kSb, TelnetSession::kComPort, command}) + value +
                   Bytes({kIac, TelnetSession::kSe}));
  }
  void SendData(const QByteArray& data) { client_->write(data); }
  const QByteArray& Data() const { return data_; }
  // Everything the client sent, Telnet and all.
  const QByteArray& Wire() const { return wire_; }
  int Connections() const { return connections_; }

 private:
  static constexpr uchar kIac = TelnetSession::kIac;
  static QByteArray Bytes(std::initializer_list<uchar> bytes) {
    QByteArray out;
    for (const uchar b : bytes) out += static_cast<char>(b);
    return out;
  }
  // Keeps the data bytes: an IAC pair is one 255; option verbs and subnegotiations are dropped.
  void Take(const QByteArray& bytes) {
    for (const char c : bytes) {
      const auto b = static_cast<uchar>(c);
      switch (state_) {
        case State::kData:
          if (b == kIac)
            state_ = State::kIac;
          else
            data_ += c;
          break;
        case State::kIac:
          if (b == kIac) {
            data_ += c;
            state_ = State::kData;
          } else if (b == TelnetSession::kSb) {
            state_ = State::kSub;
          } else {
            state_ = b >= TelnetSession::kWill ? State::kOption : State::kData;
          }
          break;
        case State::kOption:
          state_ = State::kData;
          break;
        case State::kSub:
          if (b == kIac) state_ = State::kSubIac;
          break;
        case State::kSubIac:
          state_ = b == TelnetSession::kSe ? State::kData : State::kSub;
          break;
      }
    }
  }
  enum class State { kData, kIac, kOption, kSub, kSubIac };

  QTcpServer server_;
  bool listening_ = false;
  QTcpSocket* client_ = nullptr;  // owned by server_
  State state_ = State::kData;
  QByteArray data_;
  QByteArray wire_;
  int connections_ = 0;
};

// What a client said over Telnet, one line per option verb, COM port command and run of data:
// "WILL BINARY", "SET-BAUDRATE 115200", "SET-CONTROL 11", "data 41 42".
std::vector<std::string> Said(const QByteArray& wire) {
  const auto option = [](uchar o) -> std::string {
    return o == TelnetSession::kBinary    ? "BINARY"
           : o == TelnetSession::kComPort ? "COM-PORT"
                                          : std::to_string(o);
  };
  const auto command = [](uchar c, const QByteArray& value) -> std::string {
    static const char* const kNames[] = {
        "SIGNATURE",    "SET-BAUDRATE", "SET-DATASIZE",       "SET-PARITY",
        "SET-STOPSIZE", "SET-CONTROL",  "NOTIFY-LINESTATE",   "NOTIFY-MODEMSTATE",
        "SUSPEND",      "RESUME",       "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK",
        "PURGE-DATA"};
    std::string text = c < std::size(kNames) ? kNames[c] : std::to_string(c);
    if (c == TelnetSession::kSetBaudRate && value.size() == 4) {
      quint32 rate = 0;
      for (const char b : value) rate = rate << 8 | static_cast<uchar>(b);
      return text + " " + std::to_string(rate);
    }
    for (const char b : value) text += " " + std::to_string(static_cast<uchar>(b));
    return text;
  };
  std::vector<std::string> said;
  QByteArray data;
  const auto endData = [&] {
    if (!data.isEmpty()) said.push_back("data " + data.toHex(' ').toStdString());
    data.clear();
  };
  for (qsizetype i = 0; i < wire.size(); ++i) {
    const auto b = static_cast<uchar>(wire[i]);
    if (b != TelnetSession::kIac || i + 1 >= wire.size()) {
      data += wire[i];
      continue;
    }
    const auto verb = static_cast<uchar>(wire[i + 1]);
    if (verb == TelnetSession::kIac) {
      data += wire[i];
      ++i;
      continue;
    }
    endData();
    if (verb == TelnetSession::kSb) {
      const qsizetype end = wire.indexOf(QByteArray("\xff\xf0"), i);
      if (end < 0) break;
      // IAC SB COM-PORT command value... IAC SE, an IAC inside doubled.
      QByteArray value = wire.mid(i + 4, end - i - 4);
      value.replace(QByteArray("\xff\xff"), QByteArray("\xff"));
      said.push_back(command(static_cast<uchar>(wire[i + 3]), value));
      i = end + 1;
      continue;
    }
    static const char* const kVerbs[] = {"WILL", "WONT", "DO", "DONT"};
    if (verb >= TelnetSession::kWill && i + 2 < wire.size()) {
      said.push_back(std::string(kVerbs[verb - TelnetSession::kWill]) + " " +
                     option(static_cast<uchar>(wire[i + 2])));
      i += 2;
      continue;
    }
    said.push_back("IAC " + std::to_string(verb));
    ++i;
  }
  endData();
  return said;
}

struct ServerHoldCase {
  const char* name;
  const char* flow;  // MCFLOW
  // What the server says before the hold, to hold, and to let the output go on.
  std::vector<std::pair<uchar, QByteArray>> before;
  std::pair<uchar, QByteArray> hold;
  std::pair<uchar, QByteArray> release;
};

void PrintTo(const ServerHoldCase& c, std::ostream* out) {
  *out << c.name;
}

class ServerHolds : public testing::TestWithParam<ServerHoldCase> {};

constexpr uchar kSuspend = TelnetSession::kFlowControlSuspend + TelnetSession::kServerAnswer;
constexpr uchar kResume = TelnetSession::kFlowControlResume + TelnetSession::kServerAnswer;
constexpr uchar kModemState = TelnetSession::kNotifyModemState + TelnetSession::kServerAnswer;

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerHolds,
    testing::Values(
        ServerHoldCase{"SuspendThenResume", "1", {}, {kSuspend, {}}, {kResume, {}}},
        // CTS counts once the server has shown it up: a port without the line reads it down.
        ServerHoldCase{"CtsDownThenUpUnderRtsCts",
                       "2",
                       {{kModemState, QByteArray(1, char(TelnetSession::kModemCts))}},
                       {kModemState, QByteArray(1, '\0')},
                       {kModemState, QByteArray(1, char(TelnetSession::kModemCts))}}),
    [](const testing::TestParamInfo<ServerHoldCase>& info) { return info.param.name; });

// The server's request to suspend our output, and its CTS going down under RTS/CTS, hold what the
// program sends in the program (nothing reaches the server, the output queue stays full) until the
// server lets it go on; then it arrives once and whole.
TEST_P(ServerHolds, HoldTheOutputUntilTheServerLetsItGo) {
  const ServerHoldCase& c = GetParam();
  ScriptedComPortServer server;
  ASSERT_TRUE(server.IsListening());
  NetworkRig rig(server.Url());
  rig.machine.Machine()[Field::MCFLOW] = c.flow;
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();
  for (const auto& [command, value] : c.before) server.Tell(command, value);
  server.Tell(c.hold.first, c.hold.second);
  // Device data after the hold: once it is in, so is the hold before it.
  server.SendData("%");
  ASSERT_TRUE(WaitUntil([&] { return rig.Port().InCount() > 0; }));

  const QByteArray block = "N10 G01 X5\r\n";
  rig.Port().SendText(block);
  EXPECT_FALSE(WaitUntil([&] { return !server.Data().isEmpty(); }, 300))
      << "sent while held: " << server.Data().toStdString();
  EXPECT_EQ(rig.Port().OutCount(), block.size());

  server.Tell(c.release.first, c.release.second);
  EXPECT_TRUE(WaitUntil([&] { return server.Data().size() >= block.size(); }));
  EXPECT_EQ(server.Data(), block);
  EXPECT_TRUE(WaitUntil([&] { return rig.Port().OutCount() == 0; }));
}

const std::string kDtrOn = "SET-CONTROL 8";
const std::string kDtrOff = "SET-CONTROL 9";
const std::string kRtsOn = "SET-CONTROL 11";
const std::string kRtsOff = "SET-CONTROL 12";
const std::string kPurge = "PURGE-DATA 2";

// What the client has said once what it has sent up to now has arrived; the marker it sends for
// that is left out.
std::vector<std::string> SaidUpToNow(SerialComponent& port, const ScriptedComPortServer& server) {
  port.SendText("~");
  if (!WaitUntil([&] { return server.Data().contains('~'); })) return {"<nothing arrived>"};
  std::vector<std::string> said = Said(server.Wire());
  said.pop_back();
  return said;
}

// The Telnet greeting, then the settings given.
std::vector<std::string> GreetingAnd(std::initializer_list<const char*> settings) {
  std::vector<std::string> said = {"WILL BINARY", "DO BINARY", "WILL COM-PORT"};
  said.insert(said.end(), settings.begin(), settings.end());
  return said;
}

// What selecting a machine puts on the wire over RFC 2217, and selecting it again: one connection,
// kept through the port configuration's open, close and open; the Telnet greeting; the machine's
// settings as the connection opens and at each open after; the purge of each close; the lines as
// the component has them at each open, then RTS and DTR raised.
TEST(NetworkPort, SelectingAMachineSaysTheGreetingAndItsSettingsOnOneConnection) {
  ScriptedComPortServer server;
  ASSERT_TRUE(server.IsListening());
  NetworkRig rig(server.Url());
  const std::vector<std::string> settings = {"SET-BAUDRATE 115200", "SET-DATASIZE 7",
                                             "SET-PARITY 3",        "SET-STOPSIZE 1",
                                             "SET-CONTROL 1",       "SET-CONTROL 14"};
  std::vector<std::string> expected = GreetingAnd({});
  const auto add = [&](const std::vector<std::string>& more) {
    expected.insert(expected.end(), more.begin(), more.end());
  };
  add(settings);
  add({kDtrOff, kRtsOff, kPurge});
  add(settings);
  add({kDtrOff, kRtsOff, kDtrOff, kRtsOn, kDtrOn, kRtsOn});
  // Selected again: the open port is closed, then opened, closed and opened on the same connection.
  add({kPurge});
  add(settings);
  add({kDtrOn, kRtsOn, kPurge});
  add(settings);
  add({kDtrOn, kRtsOn});

  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();
  EXPECT_EQ(SaidUpToNow(rig.Port(), server), expected);
  EXPECT_EQ(server.Connections(), 1);
}

// The port scan opens its ports and raises DTR and RTS at once, while a server is still being
// connected: the lines follow the open in that order, as they would on a port that had opened at
// once.
TEST(NetworkPort, LinesSetWhileTheServerIsConnectedFollowTheOpenInTheirOrder) {
  ScriptedComPortServer server;
  ASSERT_TRUE(server.IsListening());
  NetworkRig rig(server.Url());
  SerialComponent& port = rig.Port();
  port.SetOpen(true);
  ASSERT_TRUE(port.IsOpening());
  EXPECT_FALSE(port.IsOpen());
  port.SetDtrLine(true);
  port.SetRtsLine(true);
  ASSERT_TRUE(WaitUntil([&] { return !port.IsOpening(); }));
  ASSERT_TRUE(port.IsOpen()) << port.LastError().toStdString();

  std::vector<std::string> expected =
      GreetingAnd({"SET-BAUDRATE 9600", "SET-DATASIZE 8", "SET-PARITY 1", "SET-STOPSIZE 1",
                   "SET-CONTROL 1", "SET-CONTROL 14"});
  for (const std::string& line : {kDtrOff, kRtsOff, kDtrOn, kRtsOff, kDtrOn, kRtsOn}) {
    expected.push_back(line);
  }
  EXPECT_EQ(SaidUpToNow(port, server), expected);
}

// A server whose port another client holds says so and closes at once: the failure display tells
// what it said.
TEST(NetworkPort, AServerThatClosesAtOnceIsQuotedInTheFailure) {
  QTcpServer busy;
  ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&busy, &QTcpServer::newConnection, [&] {
    QTcpSocket* client = busy.nextPendingConnection();
    client->write("Port already in use\r\n");
    client->disconnectFromHost();
  });
  NetworkRig rig(QStringLiteral("rfc2217://127.0.0.1:%1").arg(busy.serverPort()));
  EXPECT_FALSE(rig.Configure());
  EXPECT_EQ(rig.machine.failure.failures, 1);
  EXPECT_TRUE(rig.machine.failure.details.contains(
      "the device server closed the connection (it said \"Port already in use\")"))
      << rig.machine.failure.details.toStdString();
}

// Opening a network port fails with a reason naming it, and the failure display shows it, when
// nothing listens there; and after at most three seconds when the server does not answer.
TEST(NetworkPort, NothingListeningFailsAtOnceWithTheTargetNamed) {
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const QString url = QStringLiteral("rfc2217://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  NetworkRig rig(url);
  EXPECT_FALSE(rig.Configure());
  EXPECT_EQ(rig.machine.failure.failures, 1);
  EXPECT_TRUE(rig.machine.failure.details.contains(url))
      << rig.machine.failure.details.toStdString();
  EXPECT_TRUE(rig.machine.failure.details.contains("refused"))
      << rig.machine.failure.details.toStdString();
}

// A server that never answers: the open is under way at once, without holding the caller, and
// gives up after three seconds; an open of it straight after is not waited for a second time.
TEST(NetworkPort, AServerThatNeverAnswersGivesUpAfterThreeSeconds) {
  testing_support::SilentServer server;
  ASSERT_TRUE(server.IsListening());
  const PortTarget target = ReadPortTarget(server.Url("tcp"));
  NetworkSerialDriver driver;
  QElapsedTimer sinceSettled;
  SerialDriver::Events events;
  events.openSettled = [&] { sinceSettled.start(); };
  driver.SetEvents(events);

  QElapsedTimer elapsed;
  elapsed.start();
  EXPECT_FALSE(driver.OpenTarget(target, LineSettings{}));
  EXPECT_TRUE(driver.IsOpening());
  EXPECT_FALSE(driver.IsOpen());
  ASSERT_TRUE(WaitUntil([&] { return sinceSettled.isValid(); }));
  const qint64 took = elapsed.elapsed();
  EXPECT_FALSE(driver.IsOpening());
  EXPECT_FALSE(driver.IsOpen());
  const QString said = driver.ErrorText();
  EXPECT_TRUE(said.contains("did not answer within 3 s")) << said.toStdString();
  EXPECT_GE(took, 2900);
  EXPECT_LT(took, 5000);

  // Remembered for a second: a test held up longer than that by a busy machine has nothing to
  // look at.
  if (sinceSettled.elapsed() < 500) {
    EXPECT_FALSE(driver.OpenTarget(target, LineSettings{}));
    EXPECT_FALSE(driver.IsOpening()) << "the server that did not answer is waited for again";
    EXPECT_EQ(driver.ErrorText(), said);
  }
}

// A server of a few lines that misbehaves: it sends what the test gives it as fast as the
// connection takes it, again and again when told to, and reads what the client sends or, when told
// not to, leaves it unread so that TCP's window closes on the client.
class MisbehavingServer {
 public:
  explicit MisbehavingServer(bool reads = true) : reads_(reads) {
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      client_ = server_.nextPendingConnection();
      if (reads_) {
        QObject::connect(client_, &QTcpSocket::readyRead,
                         [this] { received_ += client_->readAll(); });
      } else {
        client_->setReadBufferSize(1);  // QTcpSocket reads no further: the window closes
      }
      QObject::connect(client_, &QTcpSocket::bytesWritten, [this] { Refill(); });
    });
  }
  bool IsListening() const { return listening_; }
  QString Url(const char* scheme) const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server_.serverPort());
  }
  // Sends piece again and again, each time the connection has taken the last.
  void Flood(const QByteArray& piece) {
    data_ = piece;
    endless_ = true;
    Refill();
  }
  // Sends data once, a piece at a time as the connection takes it.
  void Send(const QByteArray& data) {
    data_ = data;
    endless_ = false;
    Refill();
  }
  // What has left the server's socket for the system.
  qint64 Sent() const { return client_ == nullptr ? 0 : written_ - client_->bytesToWrite(); }
  const QByteArray& Received() const { return received_; }

 private:
  static constexpr qint64 kPiece = 64 * 1024;
  void Refill() {
    if (client_ == nullptr || data_.isEmpty()) return;
    while (client_->bytesToWrite() < kPiece && (endless_ || written_ < data_.size())) {
      if (endless_) {
        client_->write(data_);
        written_ += data_.size();
      } else {
        const QByteArray next = data_.mid(written_, kPiece);
        client_->write(next);
        written_ += next.size();
      }
    }
  }

  bool reads_;
  QTcpServer server_;
  bool listening_ = false;
  QTcpSocket* client_ = nullptr;  // owned by server_
  QByteArray data_;
  bool endless_ = false;
  qint64 written_ = 0;
  QByteArray received_;
};

QByteArray Repeated(std::initializer_list<uchar> bytes, int times) {
  QByteArray one;
  for (const uchar b : bytes) one += static_cast<char>(b);
  return one.repeated(times);
}

// The peak of this process's resident memory so far, in bytes; 0 where it cannot be read.
qint64 PeakResidentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  }
  return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;  // the sanitizer keeps freed memory in quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// A server that asks for an option without end (IAC DO ECHO) and never reads the answers: the
// answers wait for it only up to the bound, then the connection counts as lost, with the reason
// named, and the program's memory does not grow with the flood.
TEST(MisbehavingServer, AnOptionFloodThatIsNeverReadEndsAsALostConnection) {
  MisbehavingServer server(/*reads=*/false);
  ASSERT_TRUE(server.IsListening());
  auto network = std::make_unique<NetworkSerialDriver>();
  NetworkSerialDriver* driver = network.get();
  NetworkRig rig(server.Url("rfc2217"), std::move(network));
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();
  const qint64 peakBefore = PeakResidentBytes();

  server.Flood(Repeated({TelnetSession::kIac, TelnetSession::kDo, TelnetSession::kEcho}, 20'000));
  qint64 mostUnsent = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        mostUnsent = std::max(mostUnsent, driver->OutputHeld());
        return !rig.Port().IsOpen();
      },
      60'000))
      << "still open after " << server.Sent() << " bytes of requests";
  EXPECT_TRUE(rig.Port().LastError().contains("takes nothing of what is sent to it"))
      << rig.Port().LastError().toStdString();
  // The bound, and at most the answers to one piece of input beyond it.
  EXPECT_LE(mostUnsent, 64 * 1024 + 8 * 1024);
  if (kMemoryIsMeasurable && peakBefore > 0) {
    EXPECT_LT(PeakResidentBytes() - peakBefore, 64 * 1024 * 1024)
        << "after " << server.Sent() << " bytes of requests";
  }
}

// Device data that a server floods are read no further than the receive buffer and the driver's
// bound while nobody reads them: TCP's window holds the server. Nothing read is lost for it: once
// read, every byte arrives in order.
class ServerFloods : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Schemes, ServerFloods, testing::Values("rfc2217", "tcp"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) == "tcp" ? "RawTcp" : "Rfc2217";
                         });

TEST_P(ServerFloods, UnreadInputStopsTheReadingAndNothingReadIsLost) {
  MisbehavingServer server;
  ASSERT_TRUE(server.IsListening());
  auto network = std::make_unique<NetworkSerialDriver>();
  NetworkSerialDriver* driver = network.get();
  NetworkRig rig(server.Url(GetParam()), std::move(network));
  rig.inputGuard->SetEnabled(false);  // as while a receive runs: nothing is discarded
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();

  // Digits and line ends: no Xon, Xoff or IAC among them.
  QByteArray program;
  for (int n = 0; program.size() < 2'000'000; n += 10)
    program += "N" + QByteArray::number(n) + "\r\n";
  server.Send(program);
  const auto withinBounds = [&] {
    return rig.Port().InCount() <= ReceiveLimits::kBufferSize &&
           driver->InputHeld() <= 2 * ReceiveLimits::kBufferSize;
  };
  // Not read: the component's buffer fills, then the driver's, then TCP's window holds the rest.
  bool bounded = true;
  ASSERT_TRUE(WaitUntil([&] {
    bounded = bounded && withinBounds();
    return rig.Port().InCount() == ReceiveLimits::kBufferSize &&
           driver->InputHeld() >= ReceiveLimits::kBufferSize;
  })) << "in count "
      << rig.Port().InCount() << ", driver " << driver->InputHeld();
  EXPECT_TRUE(bounded);
  EXPECT_LT(server.Sent(), program.size()) << "the server was not held back";

  QByteArray received;
  EXPECT_TRUE(WaitUntil(
      [&] {
        bounded = bounded && withinBounds();
        QByteArray piece;
        rig.Port().ReadInput(piece);
        received += piece;
        return received.size() >= program.size();
      },
      60'000))
      << received.size() << " of " << program.size();
  EXPECT_TRUE(bounded);
  EXPECT_TRUE(received == program) << "the flood arrived changed";
}

// A machine that is only selected while its server floods: the input guard throws the flood
// away, and what the program holds of it stays within the bounds all the while.
TEST_P(ServerFloods, WhileTheMachineIsOnlySelectedTheHeldInputStaysBounded) {
  MisbehavingServer server;
  ASSERT_TRUE(server.IsListening());
  auto network = std::make_unique<NetworkSerialDriver>();
  NetworkSerialDriver* driver = network.get();
  NetworkRig rig(server.Url(GetParam()), std::move(network));
  int guards = 0;
  const std::unique_ptr<Ticker> guard = rig.machine.clock.CreateTicker(100, [&] {
    rig.senders.transfer.GuardInput();
    ++guards;
  });
  guard->SetEnabled(true);
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();

  server.Flood(QByteArray(64 * 1024, 'A'));
  qint64 mostInCount = 0;
  qint64 mostHeld = 0;
  EXPECT_TRUE(WaitUntil(
      [&] {
        mostInCount = std::max<qint64>(mostInCount, rig.Port().InCount());
        mostHeld = std::max(mostHeld, driver->InputHeld());
        return guards >= 20 && server.Sent() > 4 * ReceiveLimits::kBufferSize;
      },
      60'000))
      << guards << " guards, " << server.Sent() << " bytes sent";
  EXPECT_LE(mostInCount, ReceiveLimits::kBufferSize);
  EXPECT_LE(mostHeld, 2 * ReceiveLimits::kBufferSize);
  EXPECT_TRUE(rig.Port().IsOpen());
}

// The option verbs (IAC WILL/WONT/DO/DONT and an option) a client sent, subnegotiations and data
// left out.
std::vector<std::pair<uchar, uchar>> OptionVerbs(const QByteArray& bytes) {
  std::vector<std::pair<uchar, uchar>> verbs;
  bool inSub = false;
  for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
    if (static_cast<uchar>(bytes[i]) != TelnetSession::kIac) continue;
    const auto command = static_cast<uchar>(bytes[i + 1]);
    if (command == TelnetSession::kSb) inSub = true;
    if (command == TelnetSession::kSe) inSub = false;
    if (!inSub && command >= TelnetSession::kWill && command <= TelnetSession::kDont &&
        i + 2 < bytes.size()) {
      verbs.emplace_back(command, static_cast<uchar>(bytes[i + 2]));
    }
    ++i;  // an IAC pair, or the command
  }
  return verbs;
}

// A server that turns an option on and off without end, and asks again for what already holds, is
// answered for each change of state and never for a request that changes nothing; the device's
// data after the flood arrives.
TEST(MisbehavingServer, AServerTogglingOptionsIsAnsweredOnlyForChanges) {
  MisbehavingServer server;
  ASSERT_TRUE(server.IsListening());
  NetworkRig rig(server.Url("rfc2217"));
  ASSERT_TRUE(rig.Configure()) << rig.Port().LastError().toStdString();

  constexpr uchar kIac = TelnetSession::kIac;
  constexpr uchar kSga = TelnetSession::kSuppressGoAhead;
  constexpr int kRounds = 50'000;
  // Each round turns suppress-go-ahead on and off (two changes) with every request twice, asks for
  // binary mode, which the client offered as it opened, and says echo is off, which it is.
  const QByteArray round =
      Repeated({kIac, TelnetSession::kWill, kSga, kIac, TelnetSession::kWill, kSga, kIac,
                TelnetSession::kDo, TelnetSession::kBinary, kIac, TelnetSession::kWont, kSga, kIac,
                TelnetSession::kWont, kSga, kIac, TelnetSession::kWont, TelnetSession::kEcho},
               1);
  const QByteArray flood = round.repeated(kRounds) + "%\r\n";
  server.Send(flood);
  EXPECT_TRUE(WaitUntil([&] { return rig.Port().InCount() >= 3; }, 60'000));
  QByteArray data;
  rig.Port().ReadInput(data);
  EXPECT_EQ(data, "%\r\n");

  const std::vector<std::pair<uchar, uchar>> expected = {{TelnetSession::kDo, kSga},
                                                         {TelnetSession::kDont, kSga}};
  // The client's own offers as it opened come first.
  std::vector<std::pair<uchar, uchar>> answers;
  EXPECT_TRUE(WaitUntil([&] {
    answers = OptionVerbs(server.Received());
    return answers.size() >= 3 + expected.size() * kRounds;
  }));
  ASSERT_EQ(answers.size(), 3 + expected.size() * kRounds);
  for (int n = 0; n < kRounds; ++n) {
    ASSERT_EQ(answers[3 + 2 * n], expected[0]) << "round " << n;
    ASSERT_EQ(answers[3 + 2 * n + 1], expected[1]) << "round " << n;
  }
}

}  // namespace
}  // namespace quorva

#endif
