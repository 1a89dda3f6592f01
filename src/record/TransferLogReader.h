#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

#include "record/TransferEntry.h"

namespace quorva {

// What one read of the transfer log found.
struct LogPage {
  std::vector<TransferEntry> entries;  // oldest first
  // Rows in the part read that are no transfer (cut short by a crash, edited, garbage).
  int unreadable = 0;
  // The older transfers lie in the log's first olderEnd bytes; 0 when the read reached the
  // beginning of the log.
  qint64 olderEnd = 0;
};

// Reads transfers.csv from its end, so that the time and the memory a read takes follow what it
// returns, not the length of the log (years of a busy shop make a log of a hundred megabytes).
//
// A row begins at the start of a line that begins as a transfer does: two times and a machine
// number (NULs before it, as a crash may leave at the end of a file, are skipped). A row runs up
// to the next such line, so a field quoted over several lines (a reason with a line end) stays
// one row, and a quote that is never closed takes nothing past the next line that begins a row.
// A row whose fields are no transfer counts as unreadable, as does every other line or quoted
// stretch after its first record, and the lines before the first row other than the byte-order
// mark and the header.
//
// A field is kept up to kFieldCap bytes, cut at a character, and then ends in kCutMark.
class TransferLogReader {
 public:
  static constexpr qsizetype kFieldCap = 4096;
  static const QString kCutMark;
  static constexpr int kAll = std::numeric_limits<int>::max();

  // The newest count transfers in the log's first `end` bytes (all of it when end is -1), read
  // backwards from there. Nothing, and the reason, when the device fails to read.
  static std::optional<LogPage> ReadNewest(QIODevice& log, int count, qint64 end, QString& problem);
};

// Every transfer in the content of a log file.
LogPage ParseLog(const QByteArray& content);

}  // namespace quorva
