#include <QApplication>
#include <QStandardPaths>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtDialogs.h"
#include "config/SettingsLock.h"
#include "record/LogPrinter.h"
#include "shell/MainWindow.h"
#include "shell/SerialPortFactory.h"

namespace {

// The per-user data folder: ~/.local/share/Quorva on Linux, the platform's own elsewhere.
QString DataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
}

// `quorva --log [N]` prints the last transfers and ends, without a window (and so without a
// display).
int RunLogCommand(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Quorva"));
  QStringList arguments = QCoreApplication::arguments();
  arguments = arguments.mid(arguments.indexOf(QStringLiteral("--log")) + 1);
  return quorva::PrintTransferLog(DataFolder(), arguments);
}

bool AsksForLog(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--log") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (AsksForLog(argc, argv)) return RunLogCommand(argc, argv);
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
                                                         scanPortList, endProgram, DataFolder()});
  window.ShowCentred();
  window.Record().Recorder().SweepArchive();
  return QApplication::exec();
}
