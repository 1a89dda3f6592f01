#pragma once

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "config/MachineRecord.h"
#include "shell/MainWindow.h"
#include "support/FakeSerialPort.h"
#include "support/ScriptedDialogs.h"
#include "support/StepClock.h"

namespace quorva {

// The main window as the program starts it, in a folder of its own, on virtual time, with its
// dialogs answered from a script and a port that opens unless told otherwise.
class MainWindowHarness {
 public:
  QTemporaryDir dir;
  StepClock clock;
  ClockScope clockScope{clock};
  ScriptedDialogs dialogs;
  FakeSerialPort port;
  std::array<FakeSerialPort, 6> scanPorts;
  int programEnded = 0;
  std::unique_ptr<MainWindow> window;

  MainWindowHarness();
  ~MainWindowHarness();

  void WriteIni(const QByteArray& text) const;
  QByteArray ReadIni() const;
  bool IniExists() const;
  void RemoveIni() const;

  // Starts the program: the main window is loaded and shown.
  MainWindow& Start();

  // A machine's section as the settings file holds it.
  static QByteArray Section(int number, const MachineRecord& machine);
  static MachineRecord Machine(const QString& name);
  // Sections for machines with these names, numbered from 1.
  static QByteArray Sections(const QStringList& names);
  static QByteArray Screen(const QByteArray& pageHeight, const QByteArray& dragBarYPos,
                           const QByteArray& fontSize);
};

// Runs action on the next modal window of type W to open (the test goes on inside its exec).
// The watch ends with the returned timer, so one whose window never opened cannot fire in a later
// test with references to a finished one.
template <typename W>
[[nodiscard]] std::unique_ptr<QTimer> OnNextModal(std::function<void(W*)> action) {
  auto timer = std::make_unique<QTimer>();
  timer->setInterval(0);
  QTimer* watch = timer.get();
  QObject::connect(watch, &QTimer::timeout, watch, [watch, action] {
    auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
    if (modal == nullptr) return;
    watch->stop();
    action(modal);
  });
  timer->start();
  return timer;
}

}  // namespace quorva
