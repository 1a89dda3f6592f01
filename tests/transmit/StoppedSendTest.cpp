// A send stopped while the machine's side takes nothing: the transfer record counts what left the
// program, which is what the peer gets, and not what Stop threw away from the program's own queue.

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "record/TransferLog.h"
#include "record/TransferRecorder.h"
#include "serial/TelnetSession.h"
#include "support/DeviceSenders.h"
#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"

namespace quorva {
namespace {

using namespace std::chrono_literals;

// A peer that takes nothing until told, then everything that comes until the line has been quiet
// for a while or closed: a device server that never reads, or a machine that never empties its
// side of a pseudo-terminal.
class SilentPeer {
 public:
  virtual ~SilentPeer() = default;
  // The device name or target the machine's COM number is mapped to.
  virtual QString Target() const = 0;
  // Starts reading now; returns everything the peer has got, once nothing more comes.
  virtual QByteArray ReadEverything() = 0;
};

// Reads a descriptor until it has been quiet for quietMs or ends.
QByteArray ReadUntilQuiet(int fd, int quietMs) {
  QByteArray got;
  char chunk[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, n);
  }
  return got;
}

class SilentPty : public SilentPeer {
 public:
  QString Target() const override { return peer_.DeviceName(); }
  QByteArray ReadEverything() override { return ReadUntilQuiet(peer_.MasterHandle(), 1000); }

 private:
  PtyPeer peer_;
};

// A TCP server on 127.0.0.1 with a small receive buffer that accepts one client and reads nothing
// until told. Over RFC 2217 it first offers binary mode and the COM port option, as a server does.
class SilentServer : public SilentPeer {
 public:
  explicit SilentServer(bool telnet) : telnet_(telnet) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 10'000) <= 0) return;
      client_ = ::accept(listener_, nullptr, nullptr);
      if (client_ >= 0 && telnet_) {
        const QByteArray offer("\xff\xfd\x00\xff\xfb\x00\xff\xfd\x2c",
                               9);  // DO, WILL binary; DO COM port
        (void)!::write(client_, offer.constData(), offer.size());
      }
    });
  }
  ~SilentServer() override {
    if (thread_.joinable()) thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }
  QString Target() const override {
    return QStringLiteral("%1://127.0.0.1:%2").arg(telnet_ ? "rfc2217" : "tcp").arg(port_);
  }
  QByteArray ReadEverything() override {
    if (thread_.joinable()) thread_.join();
    if (client_ < 0) return {};
    const QByteArray wire = ReadUntilQuiet(client_, 1000);
    if (!telnet_) return wire;
    // The client's side of the protocol takes the Telnet out of a stream either way.
    TelnetSession telnet;
    QByteArray data;
    telnet.Receive(wire, data);
    return data;
  }

 private:
  bool telnet_;
  int listener_ = -1;
  std::atomic<int> client_{-1};
  quint16 port_ = 0;
  std::thread thread_;
};

struct PeerCase {
  const char* name;
  std::function<std::unique_ptr<SilentPeer>()> make;
};

class StoppedSend : public testing::TestWithParam<PeerCase> {};

INSTANTIATE_TEST_SUITE_P(
    Peers, StoppedSend,
    testing::Values(PeerCase{"PseudoTerminal", [] { return std::make_unique<SilentPty>(); }},
                    PeerCase{"RawTcp", [] { return std::make_unique<SilentServer>(false); }},
                    PeerCase{"Rfc2217", [] { return std::make_unique<SilentServer>(true); }}),
    [](const testing::TestParamInfo<PeerCase>& info) { return std::string(info.param.name); });

TEST_P(StoppedSend, RecordsWhatLeftTheProgramNotWhatStopThrewAway) {
  const std::unique_ptr<SilentPeer> peer = GetParam().make();
  testing_support::MachineOnDevice rig(peer->Target());
  rig.Machine()[Field::MCBLKTIC] = "Fast";
  rig.Machine()[Field::MCDRATE] = "115200";
  rig.Machine()[Field::MCFLOW] = "1";
  ASSERT_TRUE(rig.ConfigurePort()) << rig.port.LastError().toStdString();

  testing_support::DeviceSenders senders(rig);
  QTemporaryDir data;
  TransferRecorder recorder({.dataFolder = data.path(), .report = [](const QString&) {}});
  senders.transfer.SetRecorder(&recorder);
  // Long blocks: a server that reads nothing acknowledges late, and the sender waits for that
  // before each block.
  QString program;
  for (int n = 1; program.size() < 400'000; ++n) {
    program +=
        QStringLiteral("N%1 G01 X%2 Y-3.5 (%3)\r\n").arg(n).arg(n * 7).arg(QString(200, u'-'));
  }
  senders.programs.Program(1).SetText(program);
  senders.transfer.ShowTransferControls(true);

  // Stop once the peer's side has been full for a while (nothing more has been handed over), or
  // after a second and a half in any case: a server that reads nothing acknowledges late.
  qint64 lastHanded = -1;
  QElapsedTimer still;
  QElapsedTimer sending;
  sending.start();
  auto stopper = rig.clock.CreateTicker(20, [&] {
    const qint64 handed = senders.transfer.Meter().BytesHanded();
    if (handed != lastHanded) {
      lastHanded = handed;
      still.start();
    }
    if (still.elapsed() > 500 || sending.elapsed() > 1500) senders.transfer.StopTransfer();
  });
  stopper->SetEnabled(true);
  senders.transfer.BeginTransfer(TransferEntry{});
  senders.blocks.SendBuffer(1);
  stopper->SetEnabled(false);
  ASSERT_TRUE(senders.transfer.EndedByStop());
  senders.transfer.EndTransfer(TransferResult::kStopped);

  const QByteArray arrived = peer->ReadEverything();
  QString problem;
  const auto log = recorder.Log().Read(problem);
  ASSERT_TRUE(log) << problem.toStdString();
  ASSERT_EQ(log->entries.size(), 1u);
  EXPECT_LT(arrived.size(), program.size()) << "the peer's side filled up";
  EXPECT_EQ(log->entries[0].bytes, arrived.size())
      << "handed over " << senders.transfer.Meter().BytesHanded();
  EXPECT_TRUE(QByteArray(50, '\0') + program.toLatin1().left(arrived.size() - 50) == arrived);
}

}  // namespace
}  // namespace quorva

#endif
