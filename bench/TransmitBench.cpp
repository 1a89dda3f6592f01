// The senders through the real serial backend to a pseudo-terminal whose far end reads everything
// at once (a machine faster than any line):
//   blocks  30,000 short blocks sent "Fast": the time each block costs the sender, without and
//           with the transfer record (the meter, the title's readings and the log's line);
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
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "support/MachineOnDevice.h"
#include "support/PtyPeer.h"
#include "record/TransferMeter.h"
#include "record/TransferRecorder.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/MemoryTransmitView.h"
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

// Machine 1 on a pseudo-terminal at 115200 8N1, Xon/Xoff, "Fast", with the senders around it.
struct Rig {
  explicit Rig(PtyPeer& peer) : machine(peer.DeviceName()) {
    machine.Machine()[Field::MCBLKTIC] = "Fast";
    machine.Machine()[Field::MCDRATE] = "115200";
    machine.ConfigurePort();
  }
  testing_support::MachineOnDevice machine;
  testing_support::MemoryTransmitView view;
  TransferControl transfer{machine.port, view};
  DiskSender disk{machine.port, machine.machines, machine.control, view, transfer};
  BlockTransmitter blocks{machine.port, machine.machines, machine.control, view, transfer, disk};
};

// One transfer of the program; with a recorder, recorded as the Send command records it, the
// title read as the main window reads it.
void SendBlocks(const QString& program, TransferRecorder* recorder) {
  PtyPeer peer;
  FastMachine machine(peer);
  Rig rig(peer);
  rig.view.buffers[1].text = program;
  rig.transfer.SetRecorder(recorder);
  std::unique_ptr<Ticker> title;
  QString shown;
  if (recorder != nullptr) {
    title = rig.machine.clock.CreateTicker(500, [&] {
      rig.transfer.SampleMeter();
      shown = TransferTitle(QStringLiteral("MILL1"), rig.transfer.Meter());
    });
    title->SetEnabled(true);
    TransferEntry entry;
    entry.machineNumber = 1;
    entry.machineName = QStringLiteral("MILL1");
    entry.file = QStringLiteral("buffer");
    rig.transfer.BeginTransfer(entry);
  }
  const int blocks = static_cast<int>(program.count(u'\n'));
  QElapsedTimer timer;
  timer.start();
  const double cpuBefore = ProcessCpuSeconds();
  rig.blocks.SendBuffer();
  if (recorder != nullptr) rig.transfer.EndTransfer(TransferResult::kCompleted);
  // FinishTransfer's half-second pause belongs to the end of a transfer, not to the blocks.
  const double seconds = timer.nsecsElapsed() / 1e9 - 0.5;
  std::printf(
      "blocks, record %s: %d blocks of %lld bytes in %.3f s: %.4f ms per block, %.4f ms CPU per "
      "block\n",
      recorder != nullptr ? "on " : "off", blocks, static_cast<long long>(program.size()), seconds,
      seconds * 1000 / blocks, (ProcessCpuSeconds() - cpuBefore) * 1000 / blocks);
}

int Blocks() {
  constexpr int kBlocks = 30'000;
  QString program;
  for (int n = 1; n <= kBlocks; ++n) program += QStringLiteral("N%1 X%2\r\n").arg(n).arg(n % 100);
  SendBlocks(program, nullptr);
  QTemporaryDir data;
  TransferRecorder recorder({data.path(), [](const QString& problem) {
                               std::printf("record: %s\n", qPrintable(problem));
                             }});
  SendBlocks(program, &recorder);
  QString problem;
  const auto log = recorder.Log().Read(problem);
  if (!log || log->entries.size() != 1) {
    std::printf("the transfer was not recorded\n");
    return 1;
  }
  std::printf("recorded: %lld bytes, %lld lines\n", static_cast<long long>(log->entries[0].bytes),
              static_cast<long long>(log->entries[0].lines));
  return 0;
}

int Held() {
  PtyPeer peer;
  FastMachine machine(peer);
  Rig rig(peer);
  rig.view.buffers[1].text = QStringLiteral("N10 G01 X100\r\n").repeated(200);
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
  rig.blocks.SendBuffer();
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
  rig.view.buffers[1].text = kSpoolHeader;
  rig.view.fileNames[1].text = path;
  rig.view.percent.keepsHistory = false;  // a test's record of every percentage shown
  const long before = ResidentKb();
  long highest = before;
  auto sample =
      rig.machine.clock.CreateTicker(200, [&] { highest = std::max(highest, ResidentKb()); });
  sample->SetEnabled(true);
  QElapsedTimer timer;
  timer.start();
  rig.blocks.SendBuffer();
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
  if (what == "blocks") return quorva::Blocks();
  if (what == "held") return quorva::Held();
  if (what == "spool") return quorva::Spool();
  std::printf("usage: bench_transmit blocks|held|spool\n");
  return 2;
}
