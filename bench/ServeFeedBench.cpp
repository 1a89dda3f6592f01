// A drip-feed on a busy PC: quorva-serve feeds a quorva-vcnc control at 115200 bit/s that uses
// the program at half the line's rate (so it holds the service again and again), while busy
// processes share the service's core. Prints the longest the control waited for data while it was
// not holding: a real control with a few characters of buffer runs dry for that long. The service
// runs at the priority its systemd unit gives it (Nice=-10) unless --nice says otherwise.
//
//   bench_serve_feed [--kb N] [--busy N] [--nice N]
//     --kb N     the program's size in KB (default 300: about 53 s at half the line's rate)
//     --busy N   busy processes pinned to the service's core (default 2)
//     --nice N   the service's nice value (default -10, as the unit; 0 for an ordinary process)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRate = 115200;
constexpr int kCore = 0;

QByteArray Program(int kilobytes) {
  QByteArray text;
  for (int n = 1; text.size() < kilobytes * 1024; ++n) {
    text += "N" + QByteArray::number(n) + " G1 X" + QByteArray::number((n * 7) % 1000) + " Y-" +
            QByteArray::number(n % 313) + " F250\r\n";
  }
  return text;
}

// A process that does nothing but burn its core.
std::unique_ptr<QProcess> BusyLoop() {
  auto busy = std::make_unique<QProcess>();
  busy->start(QStringLiteral("taskset"),
              {"-c", QString::number(kCore), "sh", "-c", "while :; do :; done"});
  busy->waitForStarted();
  return busy;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  int kilobytes = 300;
  int busyCount = 2;
  int nice = -10;
  for (int n = 1; n + 1 < argc; n += 2) {
    if (std::strcmp(argv[n], "--kb") == 0) kilobytes = std::atoi(argv[n + 1]);
    if (std::strcmp(argv[n], "--busy") == 0) busyCount = std::atoi(argv[n + 1]);
    if (std::strcmp(argv[n], "--nice") == 0) nice = std::atoi(argv[n + 1]);
  }
  const QString bin = QCoreApplication::applicationDirPath() + QStringLiteral("/../src");
  QTemporaryDir work;
  const QDir dir(work.path());
  dir.mkpath(QStringLiteral("got"));
  const QByteArray program = Program(kilobytes);
  QFile file(dir.filePath(QStringLiteral("O5000.NC")));
  if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size()) return 1;
  file.close();

  // The control away from the service's core and ahead of everything else, so that only the
  // service is starved: it stands for a machine, which no load on the PC slows.
  QProcess control;
  control.setProcessChannelMode(QProcess::MergedChannels);
  control.start(QStringLiteral("nice"),
                {"-n", "-15", "taskset", "-c", QString::number(kCore + 1),
                 bin + QStringLiteral("/vcnc/quorva-vcnc"),
                 "--link", dir.filePath("tty"), "--rate", QString::number(kRate), "--bits", "8",
                 "--parity", "none", "--buffer", "256", "--consume", QString::number(kRate / 20),
                 "--gap", "30", "--request", "5000", "--request-number", "9998", "--out",
                 dir.filePath("got")});
  QElapsedTimer waited;
  waited.start();
  while (!QFile::exists(dir.filePath("tty")) && waited.elapsed() < 10'000) QThread::msleep(10);

  const QByteArray ini = "[MILL1]\nPort=" + QFile::encodeName(dir.filePath("tty")) +
                         "\nMCDRATE=115200\nMCDBITS=8\nMCPARITY=None\nMCFLOW=1\nMCEOB=CRLF\nMCBLKTIC=Fast\n"
                         "Folder=" + QFile::encodeName(dir.path()) +
                         "\nPrefix=O\nExtension=NC\nRequestDelay=0\n";
  QFile config(dir.filePath(QStringLiteral("quorva-serve.ini")));
  if (!config.open(QIODevice::WriteOnly) || config.write(ini) != ini.size()) return 1;
  config.close();

  std::vector<std::unique_ptr<QProcess>> busy;
  for (int n = 0; n < busyCount; ++n) busy.push_back(BusyLoop());

  QProcess service;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quorva.*.info=false"));
  // Paced as a real port, at most a few characters ahead of the line: a pseudo-terminal's own
  // buffer would otherwise hide any wait of the service's behind tens of kilobytes.
  environment.insert(QStringLiteral("QUORVA_PACE_PSEUDO_TERMINALS"), QStringLiteral("1"));
  service.setProcessEnvironment(environment);
  service.setProcessChannelMode(QProcess::ForwardedChannels);
  service.start(QStringLiteral("nice"),
                {"-n", QString::number(nice), "taskset", "-c", QString::number(kCore),
                 bin + QStringLiteral("/serve/quorva-serve"), "--config", config.fileName(),
                 "--settings", dir.filePath("none.ini")});
  if (!service.waitForStarted()) {
    std::fprintf(stderr, "quorva-serve did not start\n");
    return 1;
  }

  QByteArray said;
  QElapsedTimer clock;
  clock.start();
  const QRegularExpression summary(
      QStringLiteral("Received .*: (\\d+) bytes.*, (\\d+) holds, (\\d+) overruns.*longest wait "
                     "for data (\\d+) ms"));
  QRegularExpressionMatch match;
  while (clock.elapsed() < 900'000) {
    control.waitForReadyRead(200);
    said += control.readAll();
    match = summary.match(QString::fromLocal8Bit(said));
    if (match.hasMatch()) break;
  }
  for (auto& process : busy) process->kill();
  service.terminate();
  service.waitForFinished(5000);
  control.terminate();
  control.waitForFinished(3000);
  if (!match.hasMatch()) {
    std::fprintf(stderr, "the control saved no program:\n%s\n", said.constData());
    return 1;
  }
  const QStringList files = QDir(dir.filePath("got")).entryList(QDir::Files);
  QFile got(dir.filePath("got/" + files.value(0)));
  const bool exact = got.open(QIODevice::ReadOnly) && got.readAll().trimmed() == program.trimmed();
  const int longest = match.captured(4).toInt();
  std::printf("drip-feed                 %d KB at %d bit/s, the control using %d characters a "
              "second\n",
              kilobytes, kRate, kRate / 20);
  std::printf("busy processes            %d on the service's core, the service at nice %d\n",
              busyCount, nice);
  std::printf("control                   %s bytes, %s holds, %s overruns, %s\n",
              qPrintable(match.captured(1)), qPrintable(match.captured(2)),
              qPrintable(match.captured(3)), exact ? "exact" : "DIFFERS");
  std::printf("longest wait for data     %d ms while not holding (goal: under 25 ms)\n", longest);
  return exact && longest < 25 ? 0 : 1;
}
