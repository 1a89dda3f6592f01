#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

#include "record/TransferEntry.h"

namespace quorva {

// The transfer log's file format: comma-separated values as RFC 4180 has them (a header row,
// CR LF after every record, a field with a comma, a quote or a line end quoted, quotes doubled),
// in UTF-8 beginning with a byte-order mark so that a spreadsheet reads names and paths as they
// are. A text that a spreadsheet would take for a formula (beginning with =, +, -, @, a tab or a
// CR) is written with an apostrophe in front, as spreadsheets themselves mark text; so is a text
// beginning with an apostrophe, and reading takes exactly one off again.
//
// Times are ISO 8601 local times with their offset from UTC: 2026-12-15T09:30:05+01:00.

// The byte-order mark and the header row, for a new file.
QByteArray CsvFileStart();
// One record, ended by CR LF.
QByteArray CsvRecord(const TransferEntry& entry);

// The header row's fields.
const QStringList& CsvHeader();
// The transfer that a record's fields describe, if they describe one.
std::optional<TransferEntry> EntryOfFields(const QStringList& fields);

QString IsoLocalTime(const QDateTime& time);

}  // namespace quorva
