#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "record/TransferEntry.h"

namespace quorva {

// `quorva --log [N]`: the last N transfers as plain text, oldest first, one to a line, in columns
// under a header, for a terminal or a script (the columns of a line are separated by at least two
// spaces; transfers.csv itself has every field). Control characters are written out (\x1b), and
// every column but the last is at most kColumnWidth characters wide.
class LogPrinter {
 public:
  static constexpr int kDefaultCount = 20;
  static constexpr qsizetype kColumnWidth = 60;

  // The count from the argument after --log: a whole number of 1 or more.
  static std::optional<int> CountOf(const QString& argument);

  // The lines to print for the last count entries (entries oldest first); empty when there are
  // none.
  static QStringList Lines(const std::vector<TransferEntry>& entries, int count);
};

// What `quorva --log` prints on its standard output and error, and its exit code: 0 when it
// printed the transfers or there are none yet, 1 when the log cannot be read (it exists, but
// fails to read or holds no transfer), 2 for a mistake on the command line.
struct LogCommandOutput {
  int exitCode = 0;
  QString out;
  QString err;
};

// Runs `quorva --log` on the arguments after "--log"; it reads only the transfers it prints.
LogCommandOutput RunLogCommand(const QString& dataFolder, const QStringList& arguments);

// Runs it and prints what it says; returns the exit code.
int PrintTransferLog(const QString& dataFolder, const QStringList& arguments);

}  // namespace quorva
