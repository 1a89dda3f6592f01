#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "record/TransferEntry.h"

namespace quorva {

// `quorva --log [N]`: the last N transfers as plain text, oldest first, one to a line, in columns
// under a header, for a terminal or a script (the columns of a line are separated by at least two
// spaces; transfers.csv itself has every field).
class LogPrinter {
 public:
  static constexpr int kDefaultCount = 20;

  // The count from the argument after --log: a whole number of 1 or more.
  static std::optional<int> CountOf(const QString& argument);

  // The lines to print for the last count entries (entries oldest first); empty when there are
  // none.
  static QStringList Lines(const std::vector<TransferEntry>& entries, int count);
};

// Runs `quorva --log` on the arguments after "--log": prints to standard output, reports problems
// on standard error; returns the exit code.
int PrintTransferLog(const QString& dataFolder, const QStringList& arguments);

}  // namespace quorva
