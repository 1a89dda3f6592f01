#pragma once

#include <QString>
#include <optional>

#include "record/TransferCsv.h"
#include "record/TransferEntry.h"

namespace quorva {

// The file transfers.csv in the per-user data folder: one record appended after each transfer,
// read whole for the record window and `quorva --log`.
class TransferLog {
 public:
  static constexpr const char* kFileName = "transfers.csv";

  explicit TransferLog(QString folder);

  QString Path() const;

  // Appends the entry (the folder and the file with its header are made when missing); the
  // system's reason when it could not be written.
  std::optional<QString> Append(const TransferEntry& entry) const;

  // Every transfer in the log; none when there is no log yet. Nothing, and the reason, when the
  // log exists but cannot be read.
  std::optional<ParsedLog> Read(QString& problem) const;

 private:
  QString folder_;
};

}  // namespace quorva
