/*
 * Stores each machine's program state and reports changes to a watcher. Setters store first and
 * call Tell afterwards, so a watcher that reads back sees the new value. MoveDown shifts whole
 * programs between slots through TakeOver and Clear.
 */
#include "transmit/MachineProgram.h"

#include <algorithm>

namespace quorva {

void MachineProgram::Tell(Change change, const QString& appended) const {
  if (watcher_) watcher_(change, appended);
}

void MachineProgram::SetText(const QString& text) {
  text_ = text;
  Tell(Change::kText);
}

void MachineProgram::AppendText(const QString& text) {
  text_ += text;
  Tell(Change::kAppended, text);
}

void MachineProgram::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  Tell(Change::kReadOnly);
}

// The range is stored as given, without a check against the text's length.
void MachineProgram::Select(qsizetype start, qsizetype length) {
  markStart_ = start;
  markLength_ = length;
  Tell(Change::kMark);
}

void MachineProgram::AddToQueue(const QString& path, const QString& name) {
  queuePaths_ << path;
  queueNames_ << name;
  Tell(Change::kQueue);
}

void MachineProgram::ClearQueue() {
  queuePaths_.clear();
  queueNames_.clear();
  queueIndex_ = -1;
  Tell(Change::kQueue);
}

void MachineProgram::SetQueueIndex(int index) {
  queueIndex_ = index;
  Tell(Change::kQueueIndex);
}

void MachineProgram::SetFilePath(const QString& path) {
  filePath_ = path;
  Tell(Change::kFilePath);
}

void MachineProgram::TakeOver(const MachineProgram& other) {
  // Read-only first: a large listing stays a listing in its new place.
  SetReadOnly(other.readOnly_);
  SetText(other.text_);
  // All three queue fields are set before either Tell, so the watcher never sees a half-copied
  // queue. The watcher itself is not copied: each slot keeps its own.
  queuePaths_ = other.queuePaths_;
  queueNames_ = other.queueNames_;
  queueIndex_ = other.queueIndex_;
  Tell(Change::kQueue);
  Tell(Change::kQueueIndex);
  SetFilePath(other.filePath_);
}

void MachineProgram::Clear() {
  SetReadOnly(false);
  SetText(QString());
  ClearQueue();
  SetFilePath(QString());
}

void MachinePrograms::MoveDown(int deleted) {
  // Going upwards, each slot is copied before it is overwritten: deleting 3 moves 4 to 3, then 5
  // to 4. Starting at 1 or above leaves placeholder 0 alone.
  for (int n = std::max(deleted, 1); n < kCount; ++n) {
    if (n + 1 == kCount) {
      programs_.at(n).Clear();
    } else {
      programs_.at(n).TakeOver(programs_.at(n + 1));
    }
  }
}

}  // namespace quorva
