#include <benchmark/benchmark.h>

#include "sim/SimBench.h"

namespace quorva::sim {
namespace {

// A FANUC control at 9600 7E1 drip-feeding 1000 bytes from a 256-byte buffer at 100 bytes/s:
// about ten seconds of virtual time, the program yielding once per byte it queues and idling a
// millisecond per pass while it waits, as the block transmitter does.
void DripFeedTenSeconds(benchmark::State& state) {
  for (auto _ : state) {
    SimBench bench(Framing::Of("9600 7E1"));
    bench.Cnc().Buffer(256, 200, 50).ReadsAt(100).PacesBy(CncPacing::kXonXoff);
    bench.Port().SetFlowMode(serial_code::kFlowXonXoff);
    for (int n = 0; n < 1000; ++n) {
      bench.Port().SendByte('0' + n % 10);
      Yield();
    }
    while (bench.Cnc().Buffered() > 0 || bench.Port().OutCount() > 0) bench.Clock().Idle();
    benchmark::DoNotOptimize(bench.Cnc().Received().size());
    state.counters["virtual_s"] = ToSeconds(bench.Elapsed());
  }
}
BENCHMARK(DripFeedTenSeconds)->Unit(benchmark::kMillisecond);

// Ten seconds of a control punching flat out at 115200 bit/s, taken in by a 50 ms timer.
void PunchAt115200ForTenSeconds(benchmark::State& state) {
  for (auto _ : state) {
    SimBench bench(Framing::Of("115200 8N1"));
    bench.Cnc().Punch("N10 G01 X12.5 Y-3.25 F300\r\n", true);
    qsizetype taken = 0;
    const auto timer = bench.Clock().CreateTicker(50, [&] {
      QByteArray chunk;
      taken += bench.Port().ReadInput(chunk);
    });
    timer->SetEnabled(true);
    bench.RunFor(10'000);
    benchmark::DoNotOptimize(taken);
  }
}
BENCHMARK(PunchAt115200ForTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorva::sim
