// The senders through the real serial backend to a pseudo-terminal whose far end reads everything
// at once (a machine faster than any line):
//   blocks  30,000 short blocks sent "Fast": the time each block costs the sender, on the
//           pseudo-terminal without and with the transfer record (the meter, the title's
//           readings and the log's line) and, when ser2net is installed, through ser2net on
//           127.0.0.1 in front of another one, over raw TCP and over RFC 2217, compared with
//           the pseudo-terminal at the end ("blocks pty|tcp|rfc2217" measures one alone);
//   held    a transfer waiting 10 s on a line held by Xoff: the CPU it uses meanwhile;
//   spool   a 200 MB program spooled from disk: resident memory before, during and after.
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/Rates.h"
#include "support/DeviceSenders.h"
#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"
#include "record/TransferMeter.h"
#include "record/TransferRecorder.h"
#include "support/Ser2Net.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferControl.h"

namespace quorva {
namespace {

double CpuSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A machine on the master side that takes everything at once, on a thread of its own; it can
// hold the line with an Xoff for a while.
class FastMachine {
 public:
  explicit FastMachine(PtyPeer& peer) : peer_(peer), thread_([this] { Run(); }) {}
  ~FastMachine() {
    stop_ = true;
    thread_.join();
  }
  qint64 Received() const { return received_; }
  void Hold() { peer_.Write(QByteArray(1, '\x13')); }
  void Release() { peer_.Write(QByteArray(1, '\x11')); }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{peer_.MasterHandle(), POLLIN, 0};
      if (poll(&p, 1, 20) > 0) received_ += peer_.ReadAvailable().size();
    }
  }
  PtyPeer& peer_;
  std::atomic<bool> stop_{false};
  std::atomic<qint64> received_{0};
  std::thread thread_;
};

// Machine 1 on a device (a pseudo-terminal, or a network port) at 115200 8N1, Xon/Xoff, "Fast",
// with the senders around it.
struct Rig {
  explicit Rig(PtyPeer& peer) : Rig(peer.DeviceName()) {}
  explicit Rig(const QString& device) : machine(device) {
    machine.Machine()[Field::MCBLKTIC] = "Fast";
    machine.Machine()[Field::MCDRATE] = "115200";
    machine.ConfigurePort();
  }
  testing_support::MachineOnDevice machine;
  testing_support::DeviceSenders senders{machine};
};

// The time each short block of program costs the sender on COM1 mapped to device; the machine
// reads them on the master side of peer. With a recorder, the transfer is recorded as the Send
// command records it and the title read as the main window reads it. With lineTimed (a port the
// component paces by the line time of the server's port, as RFC 2217's is), a second line gives
// what each block costs beyond the line time of its bytes: what the network and the server add.
struct BlockCost {
  double ms = 0;      // per block, or a negative number when the port did not open
  double lineMs = 0;  // of which line time, per block (lineTimed only)
};
BlockCost SendBlocks(const char* what, const QString& program, PtyPeer& peer, const QString& device,
                     TransferRecorder* recorder = nullptr, bool lineTimed = false) {
  FastMachine machine(peer);
  Rig rig(device);
  if (!rig.machine.port.IsOpen()) {
    std::printf("blocks %s: the port did not open: %s\n", what,
                qPrintable(rig.machine.port.LastError()));
    return {-1, 0};
  }
  rig.senders.programs.Program(1).SetText(program);
  rig.senders.transfer.SetRecorder(recorder);
  std::unique_ptr<Ticker> title;
  QString shown;
  if (recorder != nullptr) {
    title = rig.machine.clock.CreateTicker(500, [&] {
      rig.senders.transfer.SampleMeter();
      shown = TransferTitle(QStringLiteral("MILL1"), rig.senders.transfer.Meter());
    });
    title->SetEnabled(true);
    TransferEntry entry;
    entry.machineNumber = 1;
    entry.machineName = QStringLiteral("MILL1");
    entry.file = QStringLiteral("buffer");
    rig.senders.transfer.BeginTransfer(entry);
  }
  const int blocks = static_cast<int>(program.count(u'\n'));
  QElapsedTimer timer;
  timer.start();
  const double cpuBefore = ProcessCpuSeconds();
  rig.senders.blocks.SendBuffer(1);
  if (recorder != nullptr) rig.senders.transfer.EndTransfer(TransferResult::kCompleted);
  // FinishTransfer's half-second pause belongs to the end of a transfer, not to the blocks.
  const double seconds = timer.nsecsElapsed() / 1e9 - 0.5;
  std::printf(
      "blocks %s: %d blocks of %lld bytes in %.3f s: %.4f ms per block, %.4f ms CPU per block\n",
      what, blocks, static_cast<long long>(program.size()), seconds, seconds * 1000 / blocks,
      (ProcessCpuSeconds() - cpuBefore) * 1000 / blocks);
  if (!lineTimed) return {seconds * 1000 / blocks, 0};
  const SerialComponent& port = rig.machine.port;
  const int frameBits = 1 + (port.DataBitsCode() == serial_code::kDataBits7 ? 7 : 8) +
                        (port.ParityCode() == serial_code::kParityNone ? 0 : 1) +
                        (port.StopBitsCode() == serial_code::kStopBits2 ? 2 : 1);
  // Every byte the machine got went over the line: the leader and trailer too.
  const double lineSeconds =
      static_cast<double>(machine.Received()) * frameBits / BitsPerSecond(port.RateCode());
  std::printf(
      "blocks %s: %.4f ms per block is line time at %d bit/s, %d bits a character; beyond it "
      "%.4f ms per block\n",
      what, lineSeconds * 1000 / blocks, BitsPerSecond(port.RateCode()), frameBits,
      (seconds - lineSeconds) * 1000 / blocks);
  return {seconds * 1000 / blocks, lineSeconds * 1000 / blocks};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

// which: "pty", "rfc2217" or "tcp" measures that port alone; empty measures them all and
// compares them. The pseudo-terminal and raw TCP, a fraction of a second each, are measured in
// kRounds alternating rounds and compared by their medians, so that a moment when the machine is
// busy elsewhere does not decide the comparison; RFC 2217, which takes the line time of 30,000
// blocks at 115200 bit/s, once.
int Blocks(const std::string& which) {
  constexpr int kBlocks = 30'000;
  constexpr int kRounds = 5;
  QString program;
  for (int n = 1; n <= kBlocks; ++n) program += QStringLiteral("N%1 X%2\r\n").arg(n).arg(n % 100);
  const auto wanted = [&](const char* port) { return which.empty() || which == port; };
  const bool ser2net = !testing_support::Ser2Net::Program().isEmpty();
  if (!ser2net && which != "pty") {
    std::printf("blocks through ser2net: not measured, ser2net is not installed\n");
  }
  using Accepter = testing_support::Ser2Net::Accepter;
  // Through ser2net in front of a pseudo-terminal, as the given accepter.
  const auto throughSer2Net = [&](Accepter accepter) -> BlockCost {
    PtyPeer peer;
    testing_support::Ser2Net server(peer.DeviceName(), accepter);
    const QByteArray what = "through ser2net, " + server.Url().toLatin1();
    if (!server.IsReady()) {
      std::printf("blocks %s: %s\n", what.constData(), qPrintable(server.Problem()));
      return {-1, 0};
    }
    return SendBlocks(what.constData(), program, peer, server.Url(), nullptr,
                      accepter == Accepter::kRfc2217);
  };

  std::vector<double> pty;
  std::vector<double> rawTcp;
  for (int round = 0; round < kRounds; ++round) {
    if (wanted("pty")) {
      PtyPeer peer;
      pty.push_back(
          SendBlocks("on a pseudo-terminal, record off", program, peer, peer.DeviceName()).ms);
    }
    if (ser2net && wanted("tcp")) rawTcp.push_back(throughSer2Net(Accepter::kRawTcp).ms);
    if (!which.empty()) break;  // one port alone: one round
  }
  if (which.empty()) {
    QTemporaryDir data;
    TransferRecorder recorder({data.path(), [](const QString& problem) {
                                 std::printf("record: %s\n", qPrintable(problem));
                               }});
    PtyPeer peer;
    SendBlocks("on a pseudo-terminal, record on ", program, peer, peer.DeviceName(), &recorder);
    QString problem;
    const auto log = recorder.Log().Read(problem);
    if (!log || log->entries.size() != 1) {
      std::printf("the transfer was not recorded\n");
      return 1;
    }
    std::printf("recorded: %lld bytes, %lld lines\n",
                static_cast<long long>(log->entries[0].bytes),
                static_cast<long long>(log->entries[0].lines));
  }
  BlockCost rfc2217{-1, 0};
  if (ser2net && wanted("rfc2217")) rfc2217 = throughSer2Net(Accepter::kRfc2217);
  if (!which.empty() || !ser2net) return 0;

  const double ptyMs = Median(pty);
  const double rawMs = Median(rawTcp);
  if (ptyMs <= 0 || rawMs <= 0 || rfc2217.ms <= 0) return 1;
  std::printf("\nper block, medians of %d rounds: pseudo-terminal %.4f ms, through ser2net over raw "
              "TCP %.4f ms: %.2f times the pseudo-terminal's\n",
              kRounds, ptyMs, rawMs, rawMs / ptyMs);
  std::printf(
      "through ser2net over RFC 2217 %.4f ms: %.4f ms line time at 115200 bit/s, which the sender "
      "waits for before each block, and %.4f ms beyond it (%.2f times the pseudo-terminal's "
      "whole cost)\n",
      rfc2217.ms, rfc2217.lineMs, rfc2217.ms - rfc2217.lineMs, (rfc2217.ms - rfc2217.lineMs) / ptyMs);
  return 0;
}

int Held() {
  PtyPeer peer;
  FastMachine machine(peer);
  Rig rig(peer);
  rig.senders.programs.Program(1).SetText(QStringLiteral("N10 G01 X100\r\n").repeated(200));
  // Hold the line before the sender starts: it queues its leader and then waits.
  machine.Hold();
  QCoreApplication::processEvents();
  // The program's own thread; the machine's reading thread stands for another device.
  clockid_t programCpu{};
  pthread_getcpuclockid(pthread_self(), &programCpu);
  double cpuWhileHeld = 0;
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = CpuSeconds(programCpu);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    cpuWhileHeld = CpuSeconds(programCpu) - before;
    machine.Release();
  });
  rig.senders.blocks.SendBuffer(1);
  release.join();
  std::printf("held: %.1f%% of one core while waiting 10 s on a held line (%lld bytes received)\n",
              cpuWhileHeld / 10 * 100, static_cast<long long>(machine.Received()));
  return 0;
}

int Spool() {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("big.nc");
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    QByteArray line(198, 'X');
    line += "\r\n";
    for (int n = 0; n < 200 * 1024 * 1024 / line.size(); ++n) file.write(line);
  }
  PtyPeer peer;
  FastMachine machine(peer);
  Rig rig(peer);
  rig.senders.programs.Program(1).SetText(kSpoolHeader);
  rig.senders.programs.Program(1).SetFilePath(path);
  rig.senders.view.percent.keepsHistory = false;  // a test's record of every percentage shown
  const long before = ResidentKb();
  long highest = before;
  auto sample =
      rig.machine.clock.CreateTicker(200, [&] { highest = std::max(highest, ResidentKb()); });
  sample->SetEnabled(true);
  QElapsedTimer timer;
  timer.start();
  rig.senders.blocks.SendBuffer(1);
  std::printf(
      "spool: %.0f MB in %.1f s; resident memory %ld KB before, %ld KB at most, %ld KB after\n",
      QFileInfo(path).size() / 1048576.0, timer.elapsed() / 1000.0, before, highest, ResidentKb());
  return 0;
}

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "blocks") return quorva::Blocks(argc > 2 ? argv[2] : "");
  if (what == "held") return quorva::Held();
  if (what == "spool") return quorva::Spool();
  std::printf("usage: bench_transmit blocks|held|spool\n");
  return 2;
}
