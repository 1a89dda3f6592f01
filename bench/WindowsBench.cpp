// The transmit buffer and the receive editor with their real widgets, offscreen:
//   load     a 1,000,000-byte program from disk into a machine's transmit buffer (the 1.5 s the
//            byte count stays up is waited on a virtual clock and not counted);
//   binary   a 10 MB binary file into its hex listing, the same way;
//   receive  a 2 MB program arriving faster than any line (all of it waiting at once) taken into
//            the receive editor with Force CR/LF on, yielding once per character as it must.
#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <string>

#include "common/PlainTextControl.h"
#include "common/QtDialogs.h"
#include "common/SystemClock.h"
#include "receive/ReceiveEditorWindow.h"
#include "receive/Receiver.h"
#include "serial/PortControl.h"
#include "sim/SimClock.h"
#include "support/QuietPortFailureView.h"
#include "transmit/TransmitPane.h"
#include "transmit/TransmitSide.h"

namespace quorva {
namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A port whose input holds everything at once: a line faster than any real one.
class FloodPort : public SerialComponent {
 public:
  QByteArray input;
  bool IsOpen() const override { return true; }
  void SetOpen(bool) override {}
  int InCount() override { return static_cast<int>(input.size()); }
  int OutCount() override { return 0; }
  void FlushInput() override { input.clear(); }
  void SendByte(int) override {}
  void SendText(const QByteArray&) override {}
  int ReadInput(QByteArray& text) override {
    text.clear();
    text.swap(input);
    return static_cast<int>(text.size());
  }
  QString LastError() const override { return {}; }

 protected:
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}
};

QByteArray Program(qsizetype bytes) {
  QByteArray text;
  text.reserve(bytes + 40);
  for (int n = 10; text.size() < bytes; n += 10) {
    text +=
        "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 997) + " Y-12.5 F250\r\n";
  }
  text.truncate(bytes);
  return text;
}

// Machine 1 selected, its transmit pane in a window on the screen.
struct TransmitRig {
  QWidget window;
  QWidget* store = new QWidget(&window);
  TransmitPane* pane = new TransmitPane(&window, store);
  FloodPort port;
  MachineTable machines;
  testing_support::QuietPortFailureView failure;
  PortControl control{port, machines, failure};
  QtDialogs dialogs;
  MachinePrograms programs;
  TransmitSide side{*pane, port, machines, programs, dialogs, [] { return 1; }};

  TransmitRig() {
    machines.SetMachineCount(1);
    machines.Machine(1) = MachineRecord::NewMachine();
    machines.SetCurrentMachine(1);
    window.resize(624, 600);
    pane->setGeometry(0, 0, 457, 400);
    pane->Buffer(1)->setGeometry(0, 20, 445, 370);
    pane->SetMachineControlsVisible(1, true);
    window.show();
    QCoreApplication::processEvents();
  }
  // Seconds of wall time to load path, the waits on the virtual clock not counted.
  double Load(const QString& path) {
    side.Loader().AddToQueue(1, path);
    programs.Program(1).TakeChosenQueueIndex(programs.Program(1).QueueCount() - 1);
    QElapsedTimer timer;
    timer.start();
    side.Loader().LoadQueuedFile(1);
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e9;
  }
};

int LoadBench(bool binary) {
  QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath(binary ? "part.bin" : "part.nc");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  QByteArray bytes;
  if (binary) {
    bytes.resize(qEnvironmentVariableIntValue("QUORVA_BENCH_MB") > 0
                     ? qEnvironmentVariableIntValue("QUORVA_BENCH_MB") * 1000 * 1000
                     : 10 * 1000 * 1000);
    for (qsizetype i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<char>((i * 37 + 200) & 0xFF);
  } else {
    bytes = Program(1000000);
  }
  file.write(bytes);
  file.close();
  sim::SimClock clock;
  ClockScope scope(clock);
  TransmitRig rig;
  const double cpuBefore = CpuSeconds();
  const double seconds = rig.Load(path);
  std::printf("%s: %.3f s wall, %.3f s CPU, %lld characters in the buffer\n",
              binary ? "binary (10 MB to its hex listing)" : "load (1,000,000-byte program)",
              seconds, CpuSeconds() - cpuBefore,
              static_cast<long long>(rig.programs.Program(1).Text().size()));
  return 0;
}

int ReceiveBench() {
  constexpr qsizetype kBytes = 500 * 1000;
  SystemClock clock;
  ClockScope scope(clock);
  TransmitRig rig;
  rig.machines.Machine(1)[Field::MCCRLF] = QStringLiteral("ON");
  ReceiveEditorWindow editor;
  Receiver receiver(rig.port, rig.machines, rig.control, editor);
  const QByteArray program = Program(kBytes);
  QElapsedTimer timer;
  double cpuStart = 0;
  double seconds = 0;
  double cpu = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!timer.isValid()) {
      // The editor is up: everything arrives at once.
      rig.port.input = program;
      cpuStart = CpuSeconds();
      timer.start();
      return;
    }
    // The length alone: reading the whole text back every 20 ms would cost more than receiving.
    if (dynamic_cast<PlainTextControl&>(editor.TextArea()).Length() < kBytes) return;
    seconds = timer.nsecsElapsed() / 1e9;
    cpu = CpuSeconds() - cpuStart;
    editor.Close();
  });
  watch.start(20);
  receiver.StartReceive(1);
  std::printf("receive: %.1f MB in %.2f s: %.0f KB/s, %.3f s CPU per MB (Force CR/LF on)\n",
              kBytes / 1e6, seconds, kBytes / 1e3 / seconds, cpu / (kBytes / 1e6));
  return 0;
}

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "load") return quorva::LoadBench(false);
  if (what == "binary") return quorva::LoadBench(true);
  if (what == "receive") return quorva::ReceiveBench();
  std::printf("usage: bench_windows load|binary|receive\n");
  return 2;
}
