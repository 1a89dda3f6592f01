#pragma once

#include <QString>

#include "common/Dialogs.h"
#include "transmit/MachineProgram.h"
#include "transmit/TransferControl.h"
#include "transmit/TransmitView.h"

namespace quorva {

// Every machine's queue of program files and the loading of the chosen one into its transmit
// buffer: as text, as a hex listing of binary data, or as the first lines of a file too large to
// hold, which the senders then read from disk.
class ProgramLoader {
 public:
  static constexpr int kBinaryProbeBytes = 1000;
  static constexpr qint64 kLargeFileBytes = 1000000;
  static constexpr int kLargeFileLines = 19;
  static constexpr qint64 kBinaryPieceBytes = 500000;

  ProgramLoader(MachinePrograms& programs, TransmitView& view, TransferControl& transfer,
                Dialogs& dialogs);

  bool LoadingFile() const { return loadingFile_; }

  // Appends a file to the queue of machine.
  void AddToQueue(int machine, const QString& path);

  // The chosen entry of machine's queue changed: loads that file into the machine's buffer.
  void LoadQueuedFile(int machine);

  // Asks, then empties machine's buffer, queue and path box.
  void ClearTransmit(int machine);

  // A click into a read-only buffer explains why it shows only the start of the program.
  void ShowLargeFileNote(int machine);

 private:
  // Loads the hex listing of path into buffer machine; the file's size, or -1 when unreadable.
  qint64 LoadBinaryFile(int machine, const QString& path);
  // Loads the lines of path; the byte count, or -1 when unreadable.
  qint64 LoadTextFile(int machine, const QString& path, bool large);
  void MoveBar();
  void EndLoad();
  void ReportUnreadable(int machine, const QString& path, const QString& reason);

  MachinePrograms& programs_;
  TransmitView& view_;
  TransferControl& transfer_;
  Dialogs& dialogs_;
  bool loadingFile_ = false;
  int barLeft_ = 0;
};

}  // namespace quorva
