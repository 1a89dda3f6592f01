// A machine behind a network server that misbehaves, on 127.0.0.1, while the machine is only
// selected (its port open, the input guard running): the longest the event loop is held at a time
// (the window would not answer for that long), the peak of the program's resident memory, and the
// most the program holds of the server's input. The server runs on a thread of its own, as fast
// as the connection lets it:
//   toggle   turns Telnet options on and off without end, reading the answers;
//   options  asks for an option without end (IAC DO ECHO) and never reads the answers: how long
//            until the connection counts as lost;
//   data     floods device data (raw TCP and RFC 2217).
//   silent   never answers (its queue of connections is full): how long selecting the machine
//            takes, the longest the event loop is held while the server is connected, and when
//            the failure display comes.
// "bench_network_flood" runs them all; "bench_network_flood toggle" runs one.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "config/MachineRecord.h"
#include "serial/NetworkSerialDriver.h"
#include "serial/ReceiveLimits.h"
#include "serial/TelnetSession.h"
#include "support/MachineOnDevice.h"
#include "support/SilentServer.h"
#include "transmit/MemoryTransmitView.h"
#include "transmit/TransferControl.h"

namespace quorva {
namespace {

constexpr int kRunMs = 3000;

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

QByteArray Bytes(std::initializer_list<uchar> values, int times) {
  QByteArray one;
  for (const uchar value : values) one += static_cast<char>(value);
  return one.repeated(times);
}

// A server on a thread of its own: it accepts one client and writes the piece to it without end;
// it reads what the client sends unless told not to.
class FloodingServer {
 public:
  FloodingServer(QByteArray piece, bool reads) : piece_(std::move(piece)), reads_(reads) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~FloodingServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
    thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
  }
  int Port() const { return port_; }
  long long Sent() const { return sent_; }

 private:
  void Run() {
    client_ = ::accept(listener_, nullptr, nullptr);
    if (client_ < 0) return;
    std::thread reader;
    if (reads_) {
      reader = std::thread([this] {
        char buffer[65536];
        while (!stop_ && ::recv(client_, buffer, sizeof buffer, 0) > 0) {
        }
      });
    }
    while (!stop_) {
      const ssize_t sent = ::send(client_, piece_.constData(), piece_.size(), MSG_NOSIGNAL);
      if (sent <= 0) break;
      sent_ += sent;
    }
    if (reader.joinable()) {
      ::shutdown(client_, SHUT_RDWR);
      reader.join();
    }
  }

  QByteArray piece_;
  bool reads_;
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<long long> sent_{0};
  std::thread thread_;
};

struct Reading {
  qint64 longestPassMs = 0;
  long peakKb = 0;
  qint64 mostInput = 0;  // the component's unread input and what the driver holds
  qint64 lostAfterMs = -1;
  long long serverSent = 0;
};

// The machine selected on COM1 mapped to the server, the input guard ticking, for kRunMs or until
// the connection is lost.
Reading Run(const char* scheme, const QByteArray& piece, bool serverReads) {
  FloodingServer server(piece, serverReads);
  auto network = std::make_unique<NetworkSerialDriver>();
  NetworkSerialDriver* driver = network.get();
  testing_support::MachineOnDevice machine(
      QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(server.Port()),
      std::move(network));
  machine.Machine()[Field::MCDRATE] = "115200";
  machine.Machine()[Field::MCFLOW] = "1";
  ApplyReceiveLimits(machine.port);
  testing_support::MemoryTransmitView view;
  TransferControl transfer(machine.port, view);
  Reading reading;
  if (!machine.ConfigurePort()) {
    std::printf("  the port did not open: %s\n", qPrintable(machine.port.LastError()));
    return reading;
  }

  QElapsedTimer elapsed;
  elapsed.start();
  QTimer guard;  // the main window's input guard
  QObject::connect(&guard, &QTimer::timeout, [&] { transfer.GuardInput(); });
  guard.start(100);
  QTimer watch;
  qint64 lastTick = elapsed.elapsed();
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const qint64 now = elapsed.elapsed();
    reading.longestPassMs = std::max(reading.longestPassMs, now - lastTick);
    lastTick = now;
    if (machine.port.IsOpen()) {
      reading.mostInput =
          std::max<qint64>(reading.mostInput, machine.port.InCount() + driver->InputHeld());
    } else if (reading.lostAfterMs < 0) {
      reading.lostAfterMs = now;
    }
    if (now >= kRunMs || reading.lostAfterMs >= 0) QCoreApplication::quit();
  });
  watch.start(1);
  QCoreApplication::exec();
  reading.peakKb = PeakResidentKb();
  reading.serverSent = server.Sent();
  return reading;
}

void Print(const char* name, const Reading& reading) {
  std::printf("%-16s longest pass %5lld ms   peak resident %7ld KB   most input held %8lld B", name,
              static_cast<long long>(reading.longestPassMs), reading.peakKb,
              static_cast<long long>(reading.mostInput));
  if (reading.lostAfterMs >= 0) {
    std::printf("   lost after %lld ms", static_cast<long long>(reading.lostAfterMs));
  }
  std::printf("   server sent %lld MB\n", reading.serverSent / (1024 * 1024));
}

void Toggle() {
  constexpr uchar kIac = TelnetSession::kIac;
  constexpr uchar kSga = TelnetSession::kSuppressGoAhead;
  Print("toggle",
        Run("rfc2217",
            Bytes({kIac, TelnetSession::kWill, kSga, kIac, TelnetSession::kWont, kSga}, 10'000),
            true));
}

void Options() {
  Print("options",
        Run("rfc2217",
            Bytes({TelnetSession::kIac, TelnetSession::kDo, TelnetSession::kEcho}, 20'000), false));
}

void Data() {
  Print("data tcp", Run("tcp", QByteArray(65536, 'A'), true));
  Print("data rfc2217", Run("rfc2217", QByteArray(65536, 'A'), true));
}

// The machine selected on COM1 mapped to a server that never answers, until the failure display
// has come.
void Silent() {
  testing_support::SilentServer server;
  testing_support::MachineOnDevice machine(server.Url("rfc2217"));
  QElapsedTimer elapsed;
  elapsed.start();
  machine.control.ConfigurePort(1);
  const qint64 selectedMs = elapsed.elapsed();
  qint64 longestPassMs = 0;
  qint64 failedAfterMs = -1;
  QTimer watch;
  qint64 lastTick = elapsed.elapsed();
  QObject::connect(&watch, &QTimer::timeout, [&] {
    const qint64 now = elapsed.elapsed();
    longestPassMs = std::max(longestPassMs, now - lastTick);
    lastTick = now;
    if (failedAfterMs < 0 && machine.failure.failures > 0) failedAfterMs = now;
    if (!machine.control.Configuring() || now > 10 * kRunMs) QCoreApplication::quit();
  });
  watch.start(1);
  QCoreApplication::exec();
  std::printf(
      "%-16s selecting took %3lld ms   longest pass %5lld ms   failure shown after %lld ms\n",
      "silent", static_cast<long long>(selectedMs), static_cast<long long>(longestPassMs),
      static_cast<long long>(failedAfterMs));
}

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string what = argc > 1 ? argv[1] : "";
  std::printf("bound of the input held: %d B; run: %d ms\n", quorva::ReceiveLimits::kBufferSize * 3,
              quorva::kRunMs);
  if (what.empty() || what == "toggle") quorva::Toggle();
  if (what.empty() || what == "options") quorva::Options();
  if (what.empty() || what == "data") quorva::Data();
  if (what.empty() || what == "silent") quorva::Silent();
  if (!what.empty() && what != "toggle" && what != "options" && what != "data" &&
      what != "silent") {
    std::printf("usage: bench_network_flood [toggle|options|data|silent]\n");
    return 2;
  }
  return 0;
}
