#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace quorva::vcnc {

// A program as it came off the line, with the leader and trailer that the sender put around it
// taken off and named.
struct Unframed {
  QByteArray program;
  QString leader;   // e.g. "50 NUL (standard)", "none"
  QString trailer;  // e.g. "Okuma (20 NUL, DC4, 20 NUL)"
};

// Takes the sender's leader and trailer off: the NULs before and after the program, and what the
// NC modes add to them (Okuma: DC2 and a NUL after its 20 NULs, DC4 between two runs of 20 NULs
// at the end; Pullmax: four LFs after the last block).
Unframed Unframe(const QByteArray& received);

// The program number of a program: "O1234" from a first block "O1234" (or ISO's ":1234"), ahead
// of which only NULs, "%", line ends, spaces and comments in brackets may come. Empty when the
// program has none.
QString ProgramNumber(const QByteArray& program);

// The file a program is saved as: its number ("O1234.nc"), else the time it began
// ("2026-12-15_093012.nc").
QString FileNameFor(const QByteArray& program, const QDateTime& began);

// The path in folder for a file name that names no file there yet: name, else name with "-2",
// "-3" and so on before its extension.
QString FreePathIn(const QString& folder, const QString& fileName);

// Blocks in the text: line feeds, or carriage returns where there is no line feed, and a last
// block without an end.
int LineCount(const QByteArray& program);

}  // namespace quorva::vcnc
