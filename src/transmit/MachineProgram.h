#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "config/MachineTable.h"

namespace quorva {

// What the transmit side holds for one machine: the program in its transmit buffer (with the
// block last sent marked, and whether the operator may edit it), the queue of files waiting (their
// names and full paths, and which of them is loaded), and the path shown in its file name box.
// The window shows it and passes the operator's edits into it; the loader and the senders read
// and write it, never a widget.
class MachineProgram {
 public:
  enum class Change { kText, kAppended, kMark, kReadOnly, kQueue, kQueueIndex, kFilePath };
  // Told of each change the program makes (not of the operator's edits, which came from the
  // window); appended is the text added by kAppended.
  using Watcher = std::function<void(Change change, const QString& appended)>;
  void Watch(Watcher watcher) { watcher_ = std::move(watcher); }

  // The transmit buffer: program text, one character per byte.
  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  void AppendText(const QString& text);
  // The operator edited the text in the window.
  void TakeEditedText(QString text) { text_ = std::move(text); }
  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly);
  // The marked part of the text: the block being sent, or only a caret (length 0).
  qsizetype MarkStart() const { return markStart_; }
  qsizetype MarkLength() const { return markLength_; }
  void Select(qsizetype start, qsizetype length);
  void SetCaret(qsizetype position) { Select(position, 0); }

  // The queue: file names as shown, full paths in the same order.
  int QueueCount() const { return static_cast<int>(queuePaths_.size()); }
  QString QueueName(int index) const { return queueNames_.value(index); }
  QString QueuePath(int index) const { return queuePaths_.value(index); }
  const QStringList& QueueNames() const { return queueNames_; }
  const QStringList& QueuePaths() const { return queuePaths_; }
  void AddToQueue(const QString& path, const QString& name);
  void ClearQueue();
  // The entry chosen (-1 for none).
  int QueueIndex() const { return queueIndex_; }
  void SetQueueIndex(int index);
  // The operator chose an entry in the window.
  void TakeChosenQueueIndex(int index) { queueIndex_ = index; }

  // The file name box: the path of the file loaded, empty for none.
  const QString& FilePath() const { return filePath_; }
  void SetFilePath(const QString& path);

  // Takes over everything other holds (a machine before it was deleted), and tells of it.
  void TakeOver(const MachineProgram& other);
  // Empties the buffer, the queue and the file name box, and makes the buffer editable.
  void Clear();

 private:
  void Tell(Change change, const QString& appended = {}) const;

  QString text_;
  bool readOnly_ = false;
  qsizetype markStart_ = 0;
  qsizetype markLength_ = 0;
  QStringList queueNames_;
  QStringList queuePaths_;
  int queueIndex_ = -1;
  QString filePath_;
  Watcher watcher_;
};

// Every machine's program, by machine number; number 0 is the placeholder shown while no machine
// is selected.
class MachinePrograms {
 public:
  static constexpr int kCount = MachineTable::MaxMachines + 1;

  MachineProgram& Program(int machine) { return programs_.at(machine); }
  const MachineProgram& Program(int machine) const { return programs_.at(machine); }
  // The machines after a deleted one take the numbers one lower, each with its program; the last
  // number is emptied.
  void MoveDown(int deleted);

 private:
  std::array<MachineProgram, kCount> programs_;
};

}  // namespace quorva
