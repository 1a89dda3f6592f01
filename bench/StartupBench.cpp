// The main window's start-up with 14 machines configured, in process on the offscreen platform:
// loading the settings, building every region and icon, laying out and showing the window.
// bench/startup.sh measures the whole program under X, from launch to the window on screen.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/QtDialogs.h"
#include "config/MachineRecord.h"
#include "serial/QtSerialComponent.h"
#include "shell/MainWindow.h"

namespace quorva {
namespace {

QByteArray FourteenMachines() {
  QByteArray text;
  for (int n = 1; n <= 14; ++n) {
    MachineRecord machine = MachineRecord::NewMachine();
    machine[Field::MCNAME] = QStringLiteral("MC%1").arg(n);
    text += "[MC" + QByteArray::number(n) + "]\r\n";
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      text += QByteArray(kFieldKeys[f]) + "=" + machine.At(f).toLocal8Bit() + "\r\n";
    }
    text += "\r\n";
  }
  return text + "[SCREEN]\r\nPAGEHEIGHT=9000\r\nDRAGBARYPOS=3000\r\nFONTSIZE=10\r\n\r\n";
}

void BM_MainWindowStartup(benchmark::State& state) {
  QTemporaryDir dir;
  QFile ini(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
  if (!ini.open(QIODevice::WriteOnly) || ini.write(FourteenMachines()) < 0) {
    state.SkipWithError("cannot write the settings file");
    return;
  }
  ini.close();
  QtDialogs dialogs;
  QtSerialComponent port;  // no machine is selected at start: no port opens
  for (auto _ : state) {
    MainWindow window(MainWindow::Services{dir.path(), dialogs, port, {}, [] {}});
    window.ShowCentred();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.Harness().machines.MachineCount());
  }
}
BENCHMARK(BM_MainWindowStartup)->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
