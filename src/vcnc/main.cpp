#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "vcnc/VcncOptions.h"
#include "vcnc/VirtualControl.h"

namespace {

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;
// The terminal's settings before the control changed them, for a second signal to put back.
termios savedTerminal{};
volatile std::sig_atomic_t terminalChanged = 0;

// The first signal asks the event loop to end, saving what is being received; a second one ends
// the control at once, whatever it is doing.
void OnSignal(int number) {
  if (signalled != 0) {
    if (terminalChanged != 0) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  signalled = 1;
  const char c = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &c, 1);
}

// A key in the terminal is a key press at the control: the terminal hands over each key at once
// and echoes nothing while it runs, and gets its settings back at the end.
struct KeyboardMode {
  bool changed = false;
  void Start() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
    termios keys = savedTerminal;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    changed = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
    terminalChanged = changed ? 1 : 0;
  }
  ~KeyboardMode() {
    if (!changed) return;
    terminalChanged = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
};

void Print(FILE* to, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quorva-vcnc"));
  const auto parsed = quorva::vcnc::ParseOptions(QCoreApplication::arguments());
  if (const auto* exit = std::get_if<quorva::vcnc::OptionsExit>(&parsed)) {
    std::fputs(exit->text.toLocal8Bit().constData(), exit->code == 0 ? stdout : stderr);
    return exit->code;
  }

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("quorva-vcnc");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  quorva::vcnc::VirtualControl control(
      std::get<quorva::vcnc::VcncOptions>(parsed),
      {[](const QString& line) { Print(stdout, line); },
       [](const QString& error) { Print(stderr, QStringLiteral("quorva-vcnc: ") + error); }});
  if (!control.Start()) return 1;

  int status = 0;
  QSocketNotifier stop(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &app, [&] {
    status = control.Finish();
    QCoreApplication::exit(status);
  });

  KeyboardMode keyboard;
  keyboard.Start();
  const bool terminal = keyboard.changed;
  QSocketNotifier keys(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&keys, &QSocketNotifier::activated, &app, [&] {
    char chunk[256];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      // The end of the input (or a terminal gone): no more keys, the control runs on.
      keys.setEnabled(false);
      return;
    }
    // In a terminal every key counts; from a pipe or a file every line.
    for (ssize_t i = 0; i < got; ++i) {
      if (terminal || chunk[i] == '\n') control.Key();
    }
  });

  return QCoreApplication::exec();
}
