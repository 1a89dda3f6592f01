// A program of 1,000,000 bytes (CR LF lines of about 25 characters) through the text box of the
// receive editor and the transmit buffers, on the offscreen platform: set whole, appended in
// pieces of various sizes, and read back. Each figure includes the line-end conversion and the
// widget's own work up to the next paint.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>

#include "common/PlainTextControl.h"

namespace quorva {
namespace {

constexpr qsizetype kProgramBytes = 1000000;

QString Program() {
  QString text;
  text.reserve(kProgramBytes + 32);
  for (int n = 10; text.size() < kProgramBytes; n += 10) {
    text += QStringLiteral("N%1 G01 X%2 Y-12.5 F250\r\n").arg(n).arg(n % 997);
  }
  text.truncate(kProgramBytes);
  return text;
}

const QString& TheProgram() {
  static const QString program = Program();
  return program;
}

class ShownEdit {
 public:
  ShownEdit() {
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.resize(393, 433);  // the receive editor's text area
    edit.show();
    QCoreApplication::processEvents();
  }
  QPlainTextEdit edit;
  PlainTextControl text{&edit};
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * kProgramBytes);
}

void BM_SetProgram(benchmark::State& state) {
  ShownEdit shown;
  for (auto _ : state) {
    shown.text.SetText(TheProgram());
    QCoreApplication::processEvents();
    state.PauseTiming();
    shown.text.SetText(QString());
    state.ResumeTiming();
  }
  SetBytes(state);
}
BENCHMARK(BM_SetProgram)->Unit(benchmark::kMillisecond);

// Appending in pieces of state.range(0) bytes, as a loader hands them over.
void BM_AppendProgram(benchmark::State& state) {
  ShownEdit shown;
  const QString& program = TheProgram();
  const auto piece = static_cast<qsizetype>(state.range(0));
  for (auto _ : state) {
    for (qsizetype at = 0; at < program.size(); at += piece) {
      shown.text.AppendText(program.mid(at, piece));
    }
    QCoreApplication::processEvents();
    state.PauseTiming();
    if (shown.text.Length() != program.size()) state.SkipWithError("the program did not arrive");
    shown.text.SetText(QString());
    state.ResumeTiming();
  }
  SetBytes(state);
}
BENCHMARK(BM_AppendProgram)
    ->Arg(kProgramBytes)
    ->Arg(65536)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

// One append per line, as a receive with Force CR/LF hands the text over: the view follows each
// line. The widget's cost per line, not the conversion, is what this shows.
void BM_AppendLineByLine(benchmark::State& state) {
  ShownEdit shown;
  const QString& program = TheProgram();
  QStringList lines;
  for (qsizetype at = 0; at < program.size();) {
    const qsizetype end = program.indexOf(QStringLiteral("\r\n"), at);
    const qsizetype next = end < 0 ? program.size() : end + 2;
    lines << program.mid(at, next - at);
    at = next;
  }
  for (auto _ : state) {
    for (const QString& line : lines) shown.text.AppendText(line);
    QCoreApplication::processEvents();
    state.PauseTiming();
    shown.text.SetText(QString());
    state.ResumeTiming();
  }
  SetBytes(state);
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_AppendLineByLine)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadProgram(benchmark::State& state) {
  ShownEdit shown;
  shown.text.SetText(TheProgram());
  for (auto _ : state) benchmark::DoNotOptimize(shown.text.Text());
  SetBytes(state);
}
BENCHMARK(BM_ReadProgram)->Unit(benchmark::kMillisecond);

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
