#pragma once

#include <QString>
#include <functional>

namespace quorva {

// The machine menu's items by caption and the command each runs on the current machine. The
// menu reports the caption chosen; this decides what runs.
class MachineMenuCommands {
 public:
  static inline const QString kOpen = QStringLiteral("Open");
  static inline const QString kReceive = QStringLiteral("Receive");
  static inline const QString kClear = QStringLiteral("Clear");
  static inline const QString kRename = QStringLiteral("Rename");
  static inline const QString kDelete = QStringLiteral("Delete");
  static inline const QString kProperties = QStringLiteral("Properties");
  static inline const QString kPortScan = QStringLiteral("Port Scan");

  struct Commands {
    std::function<void()> openProgram;
    std::function<void()> startReceive;
    std::function<void()> clearTransmit;
    std::function<void()> startRename;
    std::function<void()> deleteMachine;
    std::function<void()> editMachine;
    // Runs whether or not the port is open: the scan opens ports of its own.
    std::function<void()> startPortScan;
  };

  // portOpen: whether the machine's port can be used (open, or its line lent on demand).
  MachineMenuCommands(std::function<bool()> portOpen, Commands commands);

  // Runs the command of the item with this caption. Open does nothing while the machine's port
  // cannot be used; Receive tells the operator why itself. A command left empty does nothing.
  void Run(const QString& caption) const;

 private:
  std::function<bool()> portOpen_;
  Commands commands_;
};

}  // namespace quorva
