#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/Logging.h"
#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtDialogs.h"
#include "config/SettingsLock.h"
#include "record/LogPrinter.h"
#include "shell/CommandLine.h"
#include "serial/PortsSection.h"
#include "serve/ServeConfig.h"
#include "serve/ServeRendezvous.h"
#include "shell/MainWindow.h"
#include "shell/SerialPortFactory.h"

namespace {

// The per-user data folder: ~/.local/share/Quorva on Linux, the platform's own elsewhere.
QString DataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

void Print(const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// --help, --version and `--log [N]` print and end without a window, and so without a display:
// a QCoreApplication, never a QApplication.
std::optional<int> RunCommand(int argc, char* argv[]) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const quorva::CommandLineMode mode = quorva::ModeOf(arguments);
  switch (mode) {
    case quorva::CommandLineMode::kWindow:
      return std::nullopt;
    case quorva::CommandLineMode::kHelp:
      Print(quorva::UsageText());
      return 0;
    case quorva::CommandLineMode::kVersion:
      Print(quorva::VersionText(QStringLiteral(QUORVA_VERSION)));
      return 0;
    case quorva::CommandLineMode::kLog:
      break;
  }
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quorva"));
  return quorva::PrintTransferLog(DataFolder(), quorva::LogArguments(arguments));
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> exitCode = RunCommand(argc, argv)) return *exitCode;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorva"));
  QApplication::setDesktopFileName(QStringLiteral("com.quorva.Quorva"));
  QApplication::setWindowIcon(quorva::ProgramIcon());

  quorva::QtDialogs dialogs;
  // The lock goes in the folder the settings will be written to, and is taken before anything is
  // written there: a copy refused ends leaving every file as it was.
  const QString programFolder = quorva::ResolveProgramFolder();
  quorva::SettingsLock settingsLock(programFolder);
  if (!settingsLock.Claim(dialogs)) return 1;
  // The COM numbers the service's [Ports] maps are the window's too.
  QStringList portProblems;
  quorva::UsePortMap(quorva::ReadPortsSection(
      QDir(programFolder).filePath(QString::fromLatin1(quorva::kServeFileName)), portProblems));
  for (const QString& problem : portProblems) qCWarning(lcSerial).noquote() << problem;

  const std::unique_ptr<quorva::SerialComponent> serialPort = quorva::CreateSerialPort();
  std::array<std::unique_ptr<quorva::SerialComponent>, 6> scanPorts;
  std::vector<quorva::SerialComponent*> scanPortList;
  for (auto& port : scanPorts) {
    port = quorva::CreateSerialPort();
    scanPortList.push_back(port.get());
  }

  // Closing the main window ends everything at once, even from inside a transfer or a modal
  // window: the settings are already saved and nothing else may run. The lock goes last, so that
  // a copy started now finds the settings complete.
  const auto endProgram = [&settingsLock] {
    std::fflush(nullptr);
    settingsLock.Release();
    std::quick_exit(0);
  };
  quorva::MainWindow window(quorva::MainWindow::Services{programFolder, dialogs, *serialPort,
                                                         scanPortList, endProgram, DataFolder(),
                                                         quorva::serve_socket::CandidateFolders()});
  window.ShowCentred();
  window.SweepRecordArchive();
  return QApplication::exec();
}
