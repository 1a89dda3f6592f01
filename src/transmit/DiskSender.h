#pragma once

#include <QString>

#include "config/MachineTable.h"
#include "transmit/MachineProgram.h"
#include "serial/SerialComponent.h"
#include "transmit/TransferControl.h"
#include "transmit/TransmitView.h"

namespace quorva {

// A file that cannot be read while it is being sent.
struct SendFileError {
  QString message;
};

// Sends straight from the file named in a machine's path box: a program too large to
// hold, line by line, and binary data, byte for byte.
class DiskSender {
 public:
  static constexpr int kBinaryChunkBytes = 50;
  static constexpr int kBinaryQueueHigh = 1100;
  static constexpr int kBinaryQueueLow = 1000;
  static constexpr int kLinesShown = 1000;

  DiskSender(SerialComponent& port, const MachineTable& machines, MachinePrograms& programs,
             TransmitView& view, TransferControl& transfer);

  // Sends the program body of machine's spooled buffer; returns at the end of the file or on a
  // stop. Raises SendFileError when the file cannot be read.
  void SpoolFile(int machine);

  // Sends machine's binary file unchanged, in chunks, and ends the transfer.
  void SendBinaryFile(int machine);

 private:
  // Sends one spooled line; false when the transfer was stopped.
  bool SendSpooledLine(MachineProgram& program, QByteArray& line, qint64& sent, int& linesShown,
                       qint64 maximum);
  bool WaitWhilePaused() const;

  SerialComponent& port_;
  const MachineTable& machines_;
  MachinePrograms& programs_;
  // For one transfer: the characters that end each line sent, and the progress bar's length.
  QByteArray blockEnd_;
  int progressMaximum_ = 0;
  TransmitView& view_;
  TransferControl& transfer_;
};

}  // namespace quorva
