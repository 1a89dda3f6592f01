#include <QApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/Paths.h"
#include "common/Pictures.h"
#include "common/QtDialogs.h"
#include "shell/MainWindow.h"
#include "shell/SerialPortFactory.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorva"));
  QApplication::setDesktopFileName(QStringLiteral("com.quorva.Quorva"));
  QApplication::setWindowIcon(quorva::ProgramIcon());

  quorva::QtDialogs dialogs;
  const std::unique_ptr<quorva::SerialComponent> serialPort = quorva::CreateSerialPort();
  std::array<std::unique_ptr<quorva::SerialComponent>, 6> scanPorts;
  std::vector<quorva::SerialComponent*> scanPortList;
  for (auto& port : scanPorts) {
    port = quorva::CreateSerialPort();
    scanPortList.push_back(port.get());
  }

  quorva::MainWindow window(quorva::MainWindow::Services{quorva::ResolveProgramFolder(), dialogs,
                                                         *serialPort, scanPortList, [] {
                                                           // Closing the main window ends
                                                           // everything at once, even from inside a
                                                           // transfer or a modal window: the
                                                           // settings are already saved and nothing
                                                           // else may run.
                                                           std::fflush(nullptr);
                                                           std::quick_exit(0);
                                                         }});
  window.ShowCentred();
  return QApplication::exec();
}
