#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "shell/MainWindow.h"
#include "sim/SimHub.h"
#include "sim/SimSerialPort.h"
#include "support/ScriptedDialogs.h"

namespace quorva {

// The real main window in virtual time, started in a folder of the test's own with a simulated
// control at the given framing cabled to COM1; the six scan ports are on the same line. The test
// writes its settings file into dir before OpenWindow.
class SimulatedMainWindowTest : public testing::Test {
 protected:
  explicit SimulatedMainWindowTest(const char* framing)
      : cnc(hub.Connect(0, sim::Framing::Of(framing)).Cnc()) {}

  // Starts the program: the main window is loaded, shown and active. endProgram stands for
  // ending the process; dataFolder keeps the transfer record (empty: none).
  void OpenWindow(std::function<void()> endProgram = [] {}, const QString& dataFolder = {}) {
    clock.SetProcessesEvents(true);
    std::vector<SerialComponent*> scanPorts;
    for (auto& scan : scans) {
      scan = std::make_unique<sim::SimSerialPort>(hub);
      scanPorts.push_back(scan.get());
    }
    window = std::make_unique<MainWindow>(MainWindow::Services{
        dir.path(), dialogs, port, scanPorts, std::move(endProgram), dataFolder});
    window->ShowCentred();
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override { window.reset(); }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }

  sim::SimClock clock;
  ClockScope scope{clock};
  sim::SimHub hub{clock};
  sim::VirtualCnc& cnc;
  sim::SimSerialPort port{hub};
  std::array<std::unique_ptr<sim::SimSerialPort>, 6> scans;
  ScriptedDialogs dialogs;
  QTemporaryDir dir;
  std::unique_ptr<MainWindow> window;
};

}  // namespace quorva
