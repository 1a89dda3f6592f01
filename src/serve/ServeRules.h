#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorva {

// The rules a served line applies to what a control punches, without a port or a file open:
// where a program ends, what it is saved as, and whether it asks for a program instead.

// Tape feed between and around programs: line ends, spaces, NULs, and the tape codes DC1 to DC4
// (a control's Xon and Xoff among them). None of it is a program's content.
bool IsTapeFeed(char c);

// Follows a program as it arrives and tells where it ends: at the "%" that closes the tape, the
// first "%" after anything but "%", spaces, line ends and NULs (a leader of "%" and NULs opens
// it).
class ProgramEnd {
 public:
  // Takes the next piece; the length of the program's bytes within it once the end mark has
  // come (the mark included), else nothing.
  std::optional<qsizetype> Take(const QByteArray& piece);
  bool HasContent() const { return content_; }

 private:
  bool content_ = false;
};

// The program's number as it is written after O or ":" at its head ("0012" of "O0012"); empty
// when it has none.
QString ProgramNumber(const QByteArray& program);

// The file name a received program is saved as: prefix, number and extension ("O1234.NC"); one
// without a number is named by when it came ("20261218_093015.NC").
QString SavedFileName(const QString& prefix, const QString& number, const QString& extension,
                      const QDateTime& received);

// Where an existing file of that name goes before a new program takes its place, inside the
// line's folder: "versions/O1234.NC.20261218_093015".
QString VersionPath(const QString& fileName, const QDateTime& moved);

// Whether a requested name may name a file in the line's folder: 1 to 64 letters, digits, "_",
// "-" and ".", and not "." or "..".
bool IsSafeProgramName(const QString& name);

// The file in folder that prefix, name and extension name, in any case (files come from Windows
// machines), and only a regular file inside the folder itself; empty when there is none.
QString FindProgramFile(const QString& folder, const QString& prefix, const QString& name,
                        const QString& extension);

// What goes back for a request whose file does not exist: "%", the request number, the comment
// "(NOT FOUND name)", "%", each line ended with blockEnd.
QByteArray NotFoundProgram(int requestNumber, const QString& name, const QByteArray& blockEnd);

}  // namespace quorva
