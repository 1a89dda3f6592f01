/*
 * Builds the settings file and the window for a test. A test writes Quorva.ini into dir first,
 * then Start creates the window on that folder with the fake ports and scripted dialogs; ReadIni
 * shows what the file holds afterwards. The static helpers only compose text and records and touch
 * no file.
 */
#include "support/MainWindowHarness.h"

#include <QDir>
#include <QFile>

namespace quorva {

MainWindowHarness::MainWindowHarness() = default;

MainWindowHarness::~MainWindowHarness() {
  // Destroyed here and not with the members, so that events still pending run while the clock,
  // dialogs and ports exist.
  window.reset();
  QCoreApplication::processEvents();
}

void MainWindowHarness::WriteIni(const QByteArray& text) const {
  QFile file(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
  if (file.open(QIODevice::WriteOnly)) file.write(text);
}

QByteArray MainWindowHarness::ReadIni() const {
  QFile file(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
  // The marker tells a file that could not be opened from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool MainWindowHarness::IniExists() const {
  return QFile::exists(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
}

void MainWindowHarness::RemoveIni() const {
  QFile::remove(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
}

MainWindow& MainWindowHarness::Start() {
  std::vector<SerialComponent*> scans;
  for (FakeSerialPort& scan : scanPorts) scans.push_back(&scan);
  // The window gets pointers into scanPorts and a callback that captures this, so it must not
  // outlive the harness.
  window = std::make_unique<MainWindow>(
      MainWindow::Services{dir.path(), dialogs, port, scans, [this] { ++programEnded; }});
  window->ShowCentred();
  QApplication::setActiveWindow(window.get());
  QCoreApplication::processEvents();
  return *window;
}

QByteArray MainWindowHarness::Section(int number, const MachineRecord& machine) {
  QByteArray text = "[MC" + QByteArray::number(number) + "]\r\n";
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    // kFieldKeys and At() must agree on the index order, or values land under the wrong keys.
    text += QByteArray(kFieldKeys[f]) + "=" + machine.At(f).toLocal8Bit() + "\r\n";
  }
  return text + "\r\n";
}

MachineRecord MainWindowHarness::Machine(const QString& name) {
  MachineRecord machine = MachineRecord::NewMachine();
  machine[Field::MCNAME] = name;
  return machine;
}

QByteArray MainWindowHarness::Sections(const QStringList& names) {
  QByteArray text;
  // Names "A" and "B" at indexes 0 and 1 become [MC1] and [MC2].
  for (int i = 0; i < names.size(); ++i) text += Section(i + 1, Machine(names[i]));
  return text;
}

QByteArray MainWindowHarness::Screen(const QByteArray& pageHeight, const QByteArray& dragBarYPos,
                                     const QByteArray& fontSize) {
  return "[SCREEN]\r\nPAGEHEIGHT=" + pageHeight + "\r\nDRAGBARYPOS=" + dragBarYPos +
         "\r\nFONTSIZE=" + fontSize + "\r\n\r\n";
}

}  // namespace quorva
