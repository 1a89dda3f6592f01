// Sending through the real serial backend to a pseudo-terminal under Xon/Xoff, one SendByte per
// byte as the binary sender does (waiting above 1100 queued bytes until 1000 are left), while a
// reader on its own thread takes everything and, in the second case, holds the sender with Xoff
// every 64 KB. Shows that the component is never what limits a serial line (115200 bit/s is
// 11.5 KB/s) and what follows each Xoff.
//
// Counters: MB_per_s, wall clock; component_cpu_s_per_MB, CPU of the component's thread;
// process_cpu_s_per_MB, with the reader's thread (the kernel's work is in neither);
// overrun_*, bytes that arrived after an Xoff beyond what the component had already handed its
// driver when the Xoff was sent; overrun_by_FIONREAD_*, the same counted from FIONREAD on the
// master, which misses what the kernel still holds between the two sides;
// overrun_after_arrival_*, beyond what the component had handed over when the Xoff reached its
// driver: the component's own share, without the kernel's time to carry the Xoff across.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "serial/QtSerialComponent.h"
#include "support/PtyPeer.h"
#include "support/PtyReader.h"
#include "support/ScopedEnvironmentVariable.h"

namespace quorva {
namespace {

constexpr qint64 kBytes = 1'000'000;
constexpr int kQueueHigh = 1100;  // the binary sender waits above this ...
constexpr int kQueueLow = 1000;   // ... until no more than this is queued
constexpr qint64 kHoldEvery = 64 * 1024;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Median, 90th percentile and largest of the overruns of all holds.
void ReportSpread(benchmark::State& state, const std::string& name, std::vector<qint64> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&values](double share) {
    return static_cast<double>(values[static_cast<std::size_t>(share * (values.size() - 1))]);
  };
  state.counters[name + "_median"] = at(0.5);
  state.counters[name + "_p90"] = at(0.9);
  state.counters[name + "_max"] = static_cast<double>(values.back());
}

QByteArray Program() {
  QByteArray bytes(kBytes, '\0');
  for (qint64 i = 0; i < kBytes; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

void SendOneByteAtATime(benchmark::State& state, qint64 holdEvery) {
  const QByteArray program = Program();
  double seconds = 0;
  double componentCpu = 0;
  double processCpu = 0;
  std::vector<qint64> overruns;
  std::vector<qint64> overrunsByMasterCount;
  std::vector<qint64> overrunsAfterArrival;
  for (auto _ : state) {
    PtyPeer peer;
    if (!peer.IsOpen()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    const testing_support::ScopedEnvironmentVariable com1("QUORVA_COM1",
                                                          peer.DeviceName().toLocal8Bit());
    QtSerialComponent port;
    port.SetPortIndex(0);
    port.SetRateCode(serial_code::kRate115200);
    port.SetFlowMode(serial_code::kFlowXonXoff);
    port.SetOpen(true);
    if (!port.IsOpen()) {
      state.SkipWithError(port.LastError().toStdString().c_str());
      return;
    }
    PtyReader reader(peer, {holdEvery, 5});

    QElapsedTimer wall;
    wall.start();
    const double cpuStart = ThreadCpuSeconds();
    const double processStart = ProcessCpuSeconds();
    qint64 queuedSoFar = 0;
    // The sender's view of the queue; the reader's Xoff goes out from here, and its arrival at
    // the component's driver is noted here, before the component can act on it.
    const auto outCount = [&] {
      if (reader.XoffUnderway() && (peer.WaitingForComponent() > 0 || port.IsHeldByXoff())) {
        reader.NoteXoffArrived(queuedSoFar - port.OutCount());
      }
      const int queued = port.OutCount();
      if (reader.XoffDue()) reader.SendXoff(queuedSoFar - queued);
      return queued;
    };
    for (qint64 i = 0; i < kBytes; ++i) {
      if (outCount() > kQueueHigh) {
        while (outCount() > kQueueLow) TheClock().Idle();
      }
      port.SendByte(static_cast<unsigned char>(program[i]));
      ++queuedSoFar;
      if (i % 50 == 49) Yield();
    }
    while (outCount() > 0) TheClock().Idle();
    while (reader.ReceivedCount() < kBytes && wall.elapsed() < 60'000) TheClock().Idle();
    seconds += static_cast<double>(wall.nsecsElapsed()) / 1e9;
    componentCpu += ThreadCpuSeconds() - cpuStart;
    processCpu += ProcessCpuSeconds() - processStart;
    reader.Stop();
    if (reader.Received() != program) {
      state.SkipWithError("the bytes read differ from the bytes sent");
      return;
    }
    for (const PtyReader::Hold& hold : reader.Holds()) {
      overruns.push_back(hold.overrun);
      overrunsByMasterCount.push_back(hold.overrunByMasterCount);
      if (hold.overrunAfterArrival >= 0) overrunsAfterArrival.push_back(hold.overrunAfterArrival);
    }
  }
  const double megabytes =
      static_cast<double>(kBytes) * static_cast<double>(state.iterations()) / 1e6;
  state.SetBytesProcessed(kBytes * state.iterations());
  state.counters["MB_per_s"] = megabytes / seconds;
  state.counters["component_cpu_s_per_MB"] = componentCpu / megabytes;
  state.counters["process_cpu_s_per_MB"] = processCpu / megabytes;
  if (!overruns.empty()) {
    state.counters["holds"] = static_cast<double>(overruns.size());
    ReportSpread(state, "overrun", overruns);
    ReportSpread(state, "overrun_by_FIONREAD", overrunsByMasterCount);
    if (!overrunsAfterArrival.empty()) {
      ReportSpread(state, "overrun_after_arrival", overrunsAfterArrival);
    }
  }
}

void BM_SendXonXoffToPty(benchmark::State& state) {
  SendOneByteAtATime(state, 0);
}
void BM_SendXonXoffToPtyWithHolds(benchmark::State& state) {
  SendOneByteAtATime(state, kHoldEvery);
}

BENCHMARK(BM_SendXonXoffToPty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SendXonXoffToPtyWithHolds)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
