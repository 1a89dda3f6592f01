// quorva-serve: every machine's line served at once, with no operator at the PC.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <cstdio>

#include "common/Paths.h"
#include "config/SettingsFile.h"
#include "serve/ServeConfig.h"
#include "serve/ServeRendezvous.h"
#include "serve/ServeService.h"

#ifndef Q_OS_WIN
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Text goes out in the locale's 8-bit encoding and by length, with one newline added here, so
// callers pass it without a line end.
void Print(FILE* to, const QString& text) {
  const QByteArray bytes = (text + u'\n').toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

const char* const kUsage =
    "Usage: quorva-serve [--config PATH] [--settings PATH] [--check | --status | --stop LINE]\n"
    "Serves the lines of quorva-serve.ini at once: what a control punches is saved into its\n"
    "folder, and a request punched at a control is answered with the program it names.\n"
    "\n"
    "  --config PATH    the service's file (default: quorva-serve.ini beside Quorva.ini)\n"
    "  --settings PATH  the window's Quorva.ini, for lines that name a machine\n"
    "  --check          print what each line would do and every problem found, then exit\n"
    "  --status         ask the running service what each line is doing, then exit\n"
    "  --stop LINE      end the transfer of the line of section LINE (one its control holds\n"
    "                   for good, say); it is recorded as stopped and the line listens again\n"
    "  --help, --version\n";

// Whether stderr is the journal's stream: systemd names it in JOURNAL_STREAM as "device:inode",
// which a child started with another stderr inherits too, so the stream itself is compared.
bool StderrIsJournal() {
#ifndef Q_OS_WIN
  // An unset variable gives an empty array, which answers no before anything is compared.
  // Otherwise a stderr on device 8 with inode 1234 matches only the name "8:1234".
  const QByteArray named = qgetenv("JOURNAL_STREAM");
  struct stat status {};
  if (named.isEmpty() || fstat(STDERR_FILENO, &status) != 0) return false;
  return named == QByteArray::number(static_cast<qulonglong>(status.st_dev)) + ':' +
                      QByteArray::number(static_cast<qulonglong>(status.st_ino));
#else
  return false;
#endif
}

#ifndef Q_OS_WIN
// OnSignal writes to element 1 and the event loop reads from element 0. Both stay -1 until main
// fills them, which it does before it installs the handler.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed. It
// therefore passes the signal's number on as one byte and leaves the reload or stop to the event
// loop. The result of write is taken but not used, since the handler has no way to report it.
void OnSignal(int number) {
  const char code = static_cast<char>(number);
  [[maybe_unused]] const ssize_t written = write(signalPipe[1], &code, 1);
}
#endif

}  // namespace

// Exits with 2 for a mistake on the command line, and with 1 when a command, a check or the start
// fails. When several commands are given only one runs: --stop comes before --status, and --status
// before --check.
int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quorva"));
  // What each line does is the service's log: journald keeps stderr.
  if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
    // Set only when the environment gives no rules, so QT_LOGGING_RULES keeps the last word on
    // what is logged.
    QLoggingCategory::setFilterRules(QStringLiteral("quorva.*.info=true"));
  }
  if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN")) {
    // journald stamps each line itself; a terminal or a file gets the time in the line.
    qSetMessagePattern(StderrIsJournal()
                           ? QStringLiteral("%{if-warning}warning: %{endif}%{message}")
                           : QStringLiteral("%{time yyyy-MM-dd HH:mm:ss.zzz} "
                                            "%{if-warning}warning: %{endif}%{message}"));
  }
  QStringList arguments = QCoreApplication::arguments();
  // The first entry is the program's name, which the loop below would refuse as an unknown
  // argument.
  arguments.removeFirst();

  QString configPath;
  QString settingsPath;
  bool check = false;
  bool status = false;
  QString stopLine;
  // An option with a value takes the next argument by moving i on. Given last, without its value,
  // it falls through to the unknown argument and exit status 2. A repeated option keeps its last
  // value.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    // Answered as soon as it is reached, so order counts: "--check --help" prints the usage, while
    // an unknown argument before --help ends with 2.
    if (argument == u"--help" || argument == u"-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argument == u"--version") {
      Print(stdout, QStringLiteral("quorva-serve " QUORVA_VERSION));
      return 0;
    }
    if ((argument == u"--config" || argument == u"--settings") && i + 1 < arguments.size()) {
      (argument == u"--config" ? configPath : settingsPath) = arguments[++i];
    } else if (argument == u"--check") {
      check = true;
    } else if (argument == u"--status") {
      status = true;
    } else if (argument == u"--stop" && i + 1 < arguments.size()) {
      stopLine = arguments[++i];
    } else {
      Print(stderr, QStringLiteral("quorva-serve: unknown argument \"%1\"").arg(argument));
      std::fputs(kUsage, stderr);
      return 2;
    }
  }

  if (!stopLine.isEmpty()) {
    QString problem;
    const QString answer = quorva::ServeService::Ask(
        quorva::serve_socket::CandidateFolders(), QStringLiteral("stop ") + stopLine, problem);
    if (!problem.isEmpty()) {
      Print(stderr, problem);
      return 1;
    }
    // The service's answer is judged by its first word. Anything that does not begin with
    // "stopped" goes to stderr with status 1, so a script can tell the two apart.
    const bool stopped = answer.startsWith(QStringLiteral("stopped"));
    Print(stopped ? stdout : stderr, answer);
    return stopped ? 0 : 1;
  }
  if (status) {
    QString problem;
    const QString answer = quorva::ServeService::Ask(quorva::serve_socket::CandidateFolders(),
                                                     QStringLiteral("status"), problem);
    if (!problem.isEmpty()) {
      Print(stderr, problem);
      return 1;
    }
    Print(stdout, answer.isEmpty() ? QStringLiteral("no line is served") : answer);
    return 0;
  }

  // The settings path must be settled first, because the default for the service's file is taken
  // from its folder. With only "--settings /a/Quorva.ini" given, the service's file is looked for
  // in /a.
  if (settingsPath.isEmpty()) {
    settingsPath = QDir(quorva::ResolveProgramFolder()).filePath(quorva::SettingsFile::kFileName);
  }
  if (configPath.isEmpty()) {
    configPath = QDir(QFileInfo(settingsPath).absolutePath()).filePath(quorva::kServeFileName);
  }

  // The check reads both files and prints what it found without creating a ServeService, and
  // returns before any signal handling is set up.
  if (check) {
    const quorva::ServeConfig config = quorva::ReadServeConfig(configPath, settingsPath);
    Print(stdout, QStringLiteral("%1 (machines from %2)").arg(configPath, settingsPath));
    for (const quorva::ServedLineConfig& line : config.lines) {
      Print(stdout, quorva::DescribeLine(line));
    }
    for (const QString& problem : config.problems) Print(stdout, QStringLiteral("problem: ") + problem);
    if (config.lines.empty() && config.problems.isEmpty()) Print(stdout, QStringLiteral("no line"));
    // Success needs at least one line and no problem at all; a file that yields no line gives 1
    // even when nothing is wrong with it.
    return config.problems.isEmpty() && !config.lines.empty() ? 0 : 1;
  }

  quorva::ServeService service({configPath, settingsPath,
                                QStandardPaths::writableLocation(
                                    QStandardPaths::AppLocalDataLocation),
                                quorva::ServeService::DefaultSocketPath()});
#ifndef Q_OS_WIN
  // The pair has to exist before the handlers are installed, because OnSignal writes to it without
  // looking at the descriptor.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
    Print(stderr, QStringLiteral("quorva-serve: cannot watch for signals"));
    return 1;
  }
  QSocketNotifier signalWatch(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&signalWatch, &QSocketNotifier::activated, [&] {
    char code = 0;
    // One byte is taken for each activation. If several signals have come in, the notifier fires
    // again while bytes remain to be read.
    if (read(signalPipe[0], &code, 1) != 1) return;
    // SIGHUP reloads and the program goes on. SIGTERM and SIGINT stop the service first and then
    // leave the event loop, so Stop has finished before exec returns.
    if (code == SIGHUP) {
      service.Reload();
      return;
    }
    service.Stop();
    QCoreApplication::exit(0);
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // System calls that can be resumed go on after a signal instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
#endif
  // The handlers are already in place here, so a signal that comes during Start waits as a byte in
  // the socket until exec runs the notifier.
  if (!service.Start()) return 1;
  return QCoreApplication::exec();
}
