#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorva {

// Where a file may be rewritten in place when its folder takes no new file.
enum class InPlaceWrite {
  kNever,
  // A file the operator chose to replace (an editor's Save into a folder that takes no new file
  // while the file itself may be written).
  kWhenFolderRefuses,
};

// Every file the program writes goes through here. The bytes go into a new file beside the
// target; every write, the flush to the disk and the close are checked, and only when all of them
// worked does the new file take the target's place, in one step. A full disk or a file size limit
// therefore never leaves a cut-short or empty file where the old one was: on any failure the old
// file is untouched and the reason comes back for the operator.
//
// A buffered writer reports a full disk only at its flush, and a commit that does not look at the
// flush puts the empty file in place: that is why nothing here is buffered or trusted unchecked.
//
// Returns nothing when the file was written, else the system's reason.
std::optional<QString> WriteWholeFile(const QString& path, const QByteArray& bytes,
                                      InPlaceWrite inPlace = InPlaceWrite::kNever);

// Makes a folder and the folders above it that are missing; when that fails, why, in the terms
// an operator can act on (a file in the way, a folder without write permission).
std::optional<QString> MakeFolder(const QString& path);

// A file that only ever grows, one record at a time (the transfer log): bytes go on at its end in
// one write, checked to the last byte and flushed to the disk. A file that does not exist yet, or
// is empty, begins with firstBytes (a header). When any step fails the file is cut back to the
// length it had, so it never ends in half a record, and the reason comes back.
std::optional<QString> AppendToFile(const QString& path, const QByteArray& bytes,
                                    const QByteArray& firstBytes = {});

}  // namespace quorva
