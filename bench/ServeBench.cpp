// quorva-serve serving many lines at once: each line a quorva-vcnc control on a pseudo-terminal
// at 115200 bit/s with a 256-byte buffer, using the program as fast as the line brings it, and
// all of them requesting a different 100 KB program at the same moment. Prints how long until the
// last one is complete against one program's line time, the service's CPU time per MB sent, its
// peak resident memory, the controls' overruns and whether every program arrived exact.
//
//   bench_serve [LINES]                (default 32)
//   bench_serve [LINES] --ser2net      each line through its own ser2net over RFC 2217 (default 8)
//   --consume N                        the controls use N characters a second (default: as fast as
//                                      the line brings them); fewer make them hold the service

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "support/Ser2Net.h"

#include <unistd.h>

namespace {

constexpr int kRate = 115200;
constexpr int kProgramBytes = 100 * 1024;

QByteArray Program(int line) {
  QByteArray text = "%\r\nO" + QByteArray::number(1000 + line) + "\r\n";
  for (int n = 1; text.size() < kProgramBytes - 8; ++n) {
    text += "N" + QByteArray::number(n) + " G1 X" + QByteArray::number((n * 7 + line) % 1000) +
            " Y-" + QByteArray::number(n % 313) + " F250\r\n";
  }
  return text + "M30\r\n%";
}

// utime + stime of a process, in seconds, and its peak resident memory in KB.
double CpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray text = stat.readAll();
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  const double ticks = sysconf(_SC_CLK_TCK);
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

long PeakKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression hwm(QStringLiteral("VmHWM:\\s+(\\d+)"));
  const auto match = hwm.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLong() : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  bool throughSer2Net = false;
  int lines = 0;
  int consume = kRate / 10;
  for (int n = 1; n < argc; ++n) {
    if (std::strcmp(argv[n], "--ser2net") == 0) {
      throughSer2Net = true;
    } else if (std::strcmp(argv[n], "--consume") == 0 && n + 1 < argc) {
      consume = std::atoi(argv[++n]);
    } else {
      lines = std::atoi(argv[n]);
    }
  }
  if (lines <= 0) lines = throughSer2Net ? 8 : 32;
  if (throughSer2Net && quorva::testing_support::Ser2Net::Program().isEmpty()) {
    std::fprintf(stderr, "ser2net is not installed (scripts/setup-deps installs it)\n");
    return 1;
  }
  const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../src");
  QTemporaryDir work;
  const QDir dir(work.path());
  QByteArray ini;
  std::vector<QByteArray> programs;
  for (int n = 0; n < lines; ++n) {
    const QString folder = dir.filePath(QStringLiteral("line%1").arg(n));
    dir.mkpath(folder + QStringLiteral("/got"));
    programs.push_back(Program(n));
    QFile file(folder + QStringLiteral("/O%1.NC").arg(1000 + n));
    if (!file.open(QIODevice::WriteOnly) || file.write(programs.back()) != programs.back().size()) {
      std::fprintf(stderr, "cannot write the programs\n");
      return 1;
    }
    ini += "[LINE" + QByteArray::number(n) + "]\nPort=@PORT" + QByteArray::number(n) +
           "@\nMCDRATE=115200\nMCDBITS=8\nMCPARITY=None\nMCFLOW=1\nMCEOB=CRLF\nMCBLKTIC=Fast\nFolder=" +
           QFile::encodeName(folder) + "\nPrefix=O\nExtension=NC\nRequestDelay=0\n";
  }

  // The controls first: each waits for the service to open its line, then asks at once.
  std::vector<std::unique_ptr<QProcess>> controls;
  for (int n = 0; n < lines; ++n) {
    const QString folder = dir.filePath(QStringLiteral("line%1").arg(n));
    auto control = std::make_unique<QProcess>();
    control->setProcessChannelMode(QProcess::MergedChannels);
    control->start(bin + QStringLiteral("/vcnc/quorva-vcnc"),
                   {"--link", folder + "/tty", "--rate", QString::number(kRate), "--bits", "8",
                    "--parity", "none", "--buffer", "256", "--consume",
                    QString::number(consume), "--gap", "1", "--request",
                    QString::number(1000 + n), "--out", folder + "/got"});
    controls.push_back(std::move(control));
  }
  for (int n = 0; n < lines; ++n) {
    const QString link = dir.filePath(QStringLiteral("line%1/tty").arg(n));
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(link) && waited.elapsed() < 10'000) QThread::msleep(10);
  }

  // Each line's port: the control's pseudo-terminal, or a ser2net that serves it over RFC 2217.
  std::vector<std::unique_ptr<quorva::testing_support::Ser2Net>> servers;
  for (int n = 0; n < lines; ++n) {
    const QString link = dir.filePath(QStringLiteral("line%1/tty").arg(n));
    QString port = link;
    if (throughSer2Net) {
      servers.push_back(std::make_unique<quorva::testing_support::Ser2Net>(
          link, quorva::testing_support::Ser2Net::Accepter::kRfc2217));
      if (!servers.back()->IsReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(servers.back()->Problem()));
        return 1;
      }
      port = servers.back()->Url();
    }
    ini.replace("@PORT" + QByteArray::number(n) + "@\n", QFile::encodeName(port) + "\n");
  }
  QFile config(dir.filePath(QStringLiteral("quorva-serve.ini")));
  if (!config.open(QIODevice::WriteOnly) || config.write(ini) != ini.size()) return 1;
  config.close();

  QProcess service;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorva.*.info=false"));
  service.setProcessEnvironment(environment);
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  QElapsedTimer clock;
  clock.start();
  service.start(bin + QStringLiteral("/serve/quorva-serve"),
                {"--config", config.fileName(), "--settings", dir.filePath("none.ini")});
  if (!service.waitForStarted()) {
    std::fprintf(stderr, "quorva-serve did not start\n");
    return 1;
  }
  const qint64 pid = service.processId();

  // Done when every control has saved its program. A control requests the moment its port is
  // opened: through a device server that is once the service's connection stands.
  int done = 0;
  double lastMs = 0;
  std::vector<QByteArray> said(static_cast<std::size_t>(lines));
  std::vector<double> openedMs(static_cast<std::size_t>(lines), -1);
  while (done < lines && clock.elapsed() < 600'000) {
    QThread::msleep(20);
    done = 0;
    for (int n = 0; n < lines; ++n) {
      const auto i = static_cast<std::size_t>(n);
      controls[i]->waitForReadyRead(0);
      said[i] += controls[i]->readAll();
      if (openedMs[i] < 0 && said[i].contains("The port was opened.")) {
        openedMs[i] = static_cast<double>(clock.elapsed());
      }
      if (!QDir(dir.filePath(QStringLiteral("line%1/got").arg(n))).isEmpty()) ++done;
    }
    lastMs = static_cast<double>(clock.elapsed());
  }
  const double lastOpenedMs = *std::max_element(openedMs.begin(), openedMs.end());
  const double cpu = CpuSeconds(pid);
  const long peak = PeakKb(pid);

  int exact = 0;
  int overruns = 0;
  const QRegularExpression overrun(QStringLiteral("(\\d+) overruns"));
  for (int n = 0; n < lines; ++n) {
    const QDir got(dir.filePath(QStringLiteral("line%1/got").arg(n)));
    const QStringList files = got.entryList(QDir::Files);
    if (!files.isEmpty()) {
      QFile file(got.filePath(files.front()));
      if (file.open(QIODevice::ReadOnly) &&
          file.readAll().trimmed() == programs[static_cast<std::size_t>(n)].trimmed()) {
        ++exact;
      }
    }
    controls[static_cast<std::size_t>(n)]->terminate();
    controls[static_cast<std::size_t>(n)]->waitForFinished(3000);
    QByteArray& output = said[static_cast<std::size_t>(n)];
    output += controls[static_cast<std::size_t>(n)]->readAll();
    for (const auto& match : overrun.globalMatch(QString::fromLocal8Bit(output))) {
      overruns += match.captured(1).toInt();
    }
  }
  service.terminate();
  service.waitForFinished(5000);

  // One program's line time: 10 bits a character at 115200 bit/s, leader and trailer included.
  const double lineSeconds = (kProgramBytes + 100) * 10.0 / kRate;
  const double seconds = lastMs / 1000.0 - 1.0;  // less the control's gap that ends a program
  const double sinceRequests = seconds - lastOpenedMs / 1000.0;
  const double megabytes = lines * kProgramBytes / 1e6;
  std::printf("lines                     %d%s, controls using %d characters a second\n", lines,
              throughSer2Net ? ", each through ser2net over RFC 2217" : "", consume);
  std::printf("complete                  %d, exact %d\n", done, exact);
  std::printf("last one complete after   %.2f s from the service's start\n", seconds);
  std::printf("                          %.2f s from the last request (one program's line time "
              "%.2f s, %+.1f%%)\n",
              sinceRequests, lineSeconds, (sinceRequests / lineSeconds - 1) * 100);
  std::printf("service CPU               %.2f s, %.3f s per MB sent, %.1f%% of one core\n", cpu,
              cpu / megabytes, cpu / seconds * 100);
  std::printf("service peak memory       %.1f MB\n", peak / 1024.0);
  std::printf("overruns                  %d\n", overruns);
  return done == lines && exact == lines && overruns == 0 ? 0 : 1;
}
