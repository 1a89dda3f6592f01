// The transfer record of years of a busy shop: a transfers.csv of a million transfers (about
// 100 MB), and one whose newest transfer has a reason of 50 MB. For each, and for a log with no
// transfer to compare, the wall time and the peak resident memory of
//   quorva --log 5   the real program, started as a child process as from a terminal;
//   the window      the record window opened on it (Ctrl+L), in a child process of this program
//                   on the offscreen platform, from its start to the window shown.
// And 100 MB of random bytes, which hold no transfer: that is read to its beginning.
// Each is run five times: the median time and the highest peak are printed. The log --log 5
// reads must take under 0.2 s and 50 MB however long it is.
//
// Usage: bench_log [FOLDER]   (the logs are made in FOLDER, else in a temporary folder)
//        bench_log --window DATA-FOLDER   (the child that opens the window)
//        bench_log --measure PROGRAM ARGUMENT...   (the child that measures one run)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "record/TransferCsv.h"
#include "record/TransferRecordWindow.h"
#include "record/TransferRecorder.h"

namespace quorva {
namespace {

constexpr int kRuns = 5;
constexpr int kTransfers = 1'000'000;
constexpr double kTimeBound = 0.2;
constexpr double kMemoryBoundMb = 50;

TransferEntry Entry(int n) {
  static const QDateTime first(QDate(2020, 1, 6), QTime(6, 0), QTimeZone(3600));
  TransferEntry entry;
  entry.start = first.addSecs(150LL * n);
  entry.end = entry.start.addSecs(30 + n % 600);
  entry.machineNumber = 1 + n % 14;
  entry.machineName = QStringLiteral("MILL%1").arg(1 + n % 14);
  entry.direction = n % 4 == 3 ? TransferDirection::kReceive : TransferDirection::kSend;
  entry.file = QStringLiteral("/home/operator/programs/job%1/O%2.nc").arg(n % 997).arg(n % 9999);
  entry.bytes = 1000 + n % 90'000;
  entry.lines = 40 + n % 3000;
  entry.port = QStringLiteral("COM%1 9600 7E1 XonXoff").arg(1 + n % 6);
  if (n % 50 == 0) {
    entry.result = TransferResult::kLostPort;
    entry.reason = QStringLiteral("the connection to the port was lost");
  }
  return entry;
}

// Writes a log of `count` transfers into the data folder (as Quorva/transfers.csv, where the
// program looks with XDG_DATA_HOME set to it), the newest with the reason given; its size.
qint64 WriteLog(const QString& dataHome, int count, const QString& lastReason = {}) {
  const QString folder = QDir(dataHome).filePath(QStringLiteral("Quorva"));
  QDir().mkpath(folder);
  QFile file(QDir(folder).filePath(QStringLiteral("transfers.csv")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
  QByteArray chunk = CsvFileStart();
  for (int n = 0; n < count; ++n) {
    TransferEntry entry = Entry(n);
    if (n + 1 == count && !lastReason.isEmpty()) entry.reason = lastReason;
    chunk += CsvRecord(entry);
    if (chunk.size() > (1 << 20)) {
      file.write(chunk);
      chunk.clear();
    }
  }
  file.write(chunk);
  return file.size();
}

// Writes 100 MB of random bytes where the log should be: a log that holds no transfer is read to
// its beginning before --log can say so.
qint64 WriteNoise(const QString& dataHome) {
  const QString folder = QDir(dataHome).filePath(QStringLiteral("Quorva"));
  QDir().mkpath(folder);
  QFile file(QDir(folder).filePath(QStringLiteral("transfers.csv")));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return -1;
  quint64 state = 88172645463325252ULL;
  QByteArray chunk(1 << 20, '\0');
  for (int megabyte = 0; megabyte < 100; ++megabyte) {
    for (char& byte : chunk) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<char>(state);
    }
    file.write(chunk);
  }
  return file.size();
}

struct Run {
  double seconds = 0;
  double peakMb = 0;
  int status = -1;
};

// `bench_log --measure PROGRAM ARGUMENT...`: runs the program, its output thrown away, and prints
// its wall time, peak resident memory and exit status. A process of its own, small and apart from
// the one that wrote the logs: a child's peak counts the memory of the process it was forked from.
int MeasureChild(char** command) {
  timespec begin{};
  clock_gettime(CLOCK_MONOTONIC, &begin);
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds = static_cast<double>(end.tv_sec - begin.tv_sec) +
                         static_cast<double>(end.tv_nsec - begin.tv_nsec) / 1e9;
  std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss,  // kilobytes on Linux
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

// Runs the program through `bench_log --measure`, with XDG_DATA_HOME set to the data folder.
Run RunChild(const QString& program, const QStringList& arguments, const QString& dataHome) {
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(environment);
  process.start(QCoreApplication::applicationFilePath(),
                QStringList{QStringLiteral("--measure"), program} + arguments);
  Run run;
  if (!process.waitForFinished(-1)) return run;
  const QList<QByteArray> figures = process.readAllStandardOutput().trimmed().split(' ');
  if (figures.size() != 3) return run;
  run.seconds = figures[0].toDouble();
  run.peakMb = figures[1].toDouble() / 1024.0;
  run.status = figures[2].toInt();
  return run;
}

void Measure(const char* what, const QString& program, const QStringList& arguments,
             const QString& dataHome, bool bounded) {
  std::vector<Run> runs;
  for (int i = 0; i < kRuns; ++i) runs.push_back(RunChild(program, arguments, dataHome));
  std::vector<double> times;
  double peak = 0;
  int status = 0;
  for (const Run& run : runs) {
    times.push_back(run.seconds);
    peak = std::max(peak, run.peakMb);
    if (run.status != 0) status = run.status;
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("  %-14s %8.3f s (median of %d, slowest %.3f s)  peak %6.1f MB  exit %d", what,
              median, kRuns, times.back(), peak, status);
  if (bounded) {
    const bool within = median < kTimeBound && peak < kMemoryBoundMb;
    std::printf("  %s (under %.1f s and %.0f MB)", within ? "within" : "OVER", kTimeBound,
                kMemoryBoundMb);
  }
  std::printf("\n");
  std::fflush(stdout);
}

// The child that opens the record window as Ctrl+L does and ends once it is shown.
int OpenWindow(int argc, char** argv, const QString& dataHome) {
  QApplication app(argc, argv);
  const TransferRecorder recorder({QDir(dataHome).filePath(QStringLiteral("Quorva")), {}});
  TransferRecordWindow window({recorder, {}, {}}, nullptr);
  window.show();
  QCoreApplication::processEvents();
  return window.Shown().empty() ? 1 : 0;  // as --log, 1 when nothing could be read
}

}  // namespace
}  // namespace quorva

int main(int argc, char** argv) {
  using namespace quorva;
  if (argc >= 3 && QByteArray(argv[1]) == "--measure") return MeasureChild(argv + 2);
  if (argc == 3 && QByteArray(argv[1]) == "--window") {
    return OpenWindow(argc, argv, QString::fromLocal8Bit(argv[2]));
  }
  QCoreApplication app(argc, argv);
  QTemporaryDir temporary;
  const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const QString self = QCoreApplication::applicationFilePath();
  const struct {
    const char* what;
    int transfers;
    qsizetype reasonBytes;
  } logs[] = {
      {"one transfer", 1, 0},
      {"a million transfers", kTransfers, 0},
      {"the newest with a reason of 50 MB", 1000, 50 << 20},
      {"random bytes, no transfer", 0, 0},
  };
  for (const auto& log : logs) {
    const QString dataHome = QDir(base).filePath(QString::number(log.transfers) + u'-' +
                                                 QString::number(log.reasonBytes));
    QElapsedTimer timer;
    timer.start();
    const qint64 size = log.transfers > 0
                            ? WriteLog(dataHome, log.transfers, QString(log.reasonBytes, u'r'))
                            : WriteNoise(dataHome);
    if (size < 0) {
      std::fprintf(stderr, "cannot write the log into %s\n", qPrintable(dataHome));
      return 1;
    }
    std::printf("%s: %d transfers, %.1f MB (written in %.1f s)\n", log.what, log.transfers,
                static_cast<double>(size) / (1 << 20), static_cast<double>(timer.elapsed()) / 1e3);
    Measure("quorva --log 5", QStringLiteral(QUORVA_PROGRAM), {"--log", "5"}, dataHome,
            log.transfers > 0);
    Measure("the window", self, {"--window", dataHome}, dataHome, false);
  }
  return 0;
}
