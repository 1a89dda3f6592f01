#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorva::vcnc {

// The folder a receiving control saves programs into: made when it is missing, and tried with a
// file of its own, so that a folder nothing can be written into is found at the start rather
// than when the first program has come. The reason when it cannot be used.
std::optional<QString> PrepareOutFolder(const QString& folder);

// The file a punching control sends, read whole. Only a regular file is opened: a FIFO would
// block the control in the open, and a device would never end. With text null the file is only
// looked at. The reason when it cannot be punched.
std::optional<QString> ReadPunchFile(const QString& path, QByteArray* text);

}  // namespace quorva::vcnc
