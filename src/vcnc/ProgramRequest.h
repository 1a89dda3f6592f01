#pragma once

#include <QByteArray>
#include <QString>

namespace quorva::vcnc {

// Whether name may be asked for: 1 to 64 letters, digits, "_", "-" and ".", and never a name a
// serving PC could take for a folder ("." or anything with ".."), since it may look the name up
// as a file.
bool IsRequestableName(const QString& name);

// Whether number is a request's program number: 1 to 8 digits, 1 to 99999999. Leading zeros are
// kept as typed: "0042" asks as O0042.
bool IsRequestNumber(const QString& number);

// The program a control punches to ask a serving PC for the program name: a tape with the number
// as its O-number and the name in a "PRG=" comment, each block ended by LF.
QByteArray RequestProgram(const QString& name, const QString& number);

}  // namespace quorva::vcnc
