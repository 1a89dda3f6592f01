#pragma once

#include <QString>
#include <optional>

#include "record/TransferCsv.h"
#include "record/TransferEntry.h"
#include "record/TransferLogReader.h"

namespace quorva {

// The file transfers.csv in the per-user data folder: one record appended after each transfer,
// read from its end for the record window and `quorva --log`.
class TransferLog {
 public:
  static constexpr const char* kFileName = "transfers.csv";

  explicit TransferLog(QString folder);

  QString Path() const;

  // Appends the entry (the folder and the file with its header are made when missing); the
  // system's reason when it could not be written.
  std::optional<QString> Append(const TransferEntry& entry) const;

  // The newest count transfers among the log's first `end` bytes (all of them when end is -1;
  // LogPage::olderEnd of one read is the end of the next older one); none when there is no log
  // yet. Nothing, and the reason, when the log exists but cannot be read.
  std::optional<LogPage> ReadNewest(int count, QString& problem, qint64 end = -1) const;

  // Every transfer in the log, for tools and tests: the program itself reads only what it shows.
  std::optional<LogPage> Read(QString& problem) const;

 private:
  QString folder_;
};

}  // namespace quorva
