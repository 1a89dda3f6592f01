/*
 * Stores received programs as files, in one folder per machine under the data folder, and deletes
 * them once they are too old. Writing derives the folder from the machine's name and the file name
 * from the start time and a program name found in the text. A later write of the same receive
 * passes in the earlier path and replaces that file. The sweep recognises files by the date at the
 * front of their names, so the two must keep the same format. Without a data folder, writing
 * reports a failure and the sweep removes nothing.
 */
#include "record/ReceiveArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "common/FileWriter.h"

namespace quorva {

namespace {

// The checksum that SafeFolderName may append comes on top of this length.
constexpr qsizetype kLongestFolderName = 64;
constexpr qsizetype kLongestProgramName = 32;
// A program names itself in its first lines.
constexpr qsizetype kProgramHead = 4096;
constexpr char kDateFormat[] = "yyyy-MM-dd";

bool ForbiddenInName(QChar c) {
  const char16_t code = c.unicode();
  // Control characters (NUL included), the separators and what Windows refuses in a name; a lone
  // half of a surrogate pair (a byte the system's encoding could not read) has no name either.
  return code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0) || c.isSurrogate() ||
         QStringView(u"/\\:*?\"<>|").contains(c);
}

// An extension does not help: "con" and "COM1.txt" both match, while "COM10" does not.
bool IsDeviceName(const QString& name) {
  static const QRegularExpression device(
      QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])(\\..*)?$"),
      QRegularExpression::CaseInsensitiveOption);
  return device.match(name).hasMatch();
}

// Other characters are dropped, not replaced, so "PART-1.H" becomes "PART-1H" and the result can
// be empty.
QString KeepNameCharacters(const QString& text) {
  QString kept;
  for (const QChar c : text) {
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
        c == u'_' || c == u'-') {
      kept += c;
    }
  }
  return kept.left(kLongestProgramName);
}

}  // namespace

ReceiveArchive::ReceiveArchive(const QString& dataFolder)
    : folder_(dataFolder.isEmpty() ? QString()
                                   : QDir(dataFolder).filePath(QString::fromLatin1(kFolderName))) {}

QString ReceiveArchive::SafeFolderName(const QString& machineName) {
  QString safe;
  for (const QChar c : machineName) safe += ForbiddenInName(c) ? QChar(u'_') : c;
  // The cut comes before the end is trimmed, because it can itself leave a dot or space last.
  safe = safe.left(kLongestFolderName);
  // No hidden folder, no "." or "..", and nothing Windows would drop from the end of a name.
  if (safe.startsWith(u'.')) safe[0] = u'_';
  while (!safe.isEmpty() && (safe.back() == u'.' || safe.back() == u' ')) safe.chop(1);
  // Tested after trimming, which can empty the name or uncover a device name: "CON." has become
  // "CON" and now turns into "_CON".
  if (safe.isEmpty() || IsDeviceName(safe)) safe.prepend(u'_');
  if (safe == machineName) return safe;
  // Different names can become the same safe name, as "A/B" and "A:B" both give "A_B". A checksum
  // of the original, as four hex digits, tells them apart in nearly all cases.
  const QByteArray original = machineName.toUtf8();
  return safe + QStringLiteral("~%1").arg(qChecksum(original), 4, 16, QLatin1Char('0'));
}

QString ReceiveArchive::ProgramName(const QByteArray& text) {
  const QString head = QString::fromLatin1(text.left(kProgramHead));
  // Takes an O or a colon at the start of a line, after an optional block number: "N10 O1234"
  // gives O1234 and ":0042" gives O0042. A number of more than eight digits does not match at all,
  // rather than being cut.
  static const QRegularExpression oNumber(
      QStringLiteral("^[ \\t%]*(?:N\\d+[ \\t]*)?[O:](\\d{1,8})(?!\\d)"),
      QRegularExpression::MultilineOption);
  static const QRegularExpression heidenhain(QStringLiteral("BEGIN PGM ([^ \\t\\r\\n]+)"));
  static const QRegularExpression siemens(QStringLiteral("%_N_(\\w+?)_(?:MPF|SPF)"));
  // An O number wins over the other two forms even when it stands later in the text.
  if (const auto match = oNumber.match(head); match.hasMatch()) {
    return u'O' + match.captured(1);
  }
  for (const QRegularExpression* named : {&heidenhain, &siemens}) {
    if (const auto match = named->match(head); match.hasMatch()) {
      return KeepNameCharacters(match.captured(1));
    }
  }
  return {};
}

QString ReceiveArchive::FileName(const QDateTime& start, const QString& programName, int number) {
  QString stamp = start.toString(QStringLiteral("yyyy-MM-dd_HHmm"));
  // The first file of a minute carries no number; the second, for program O1234 at 14:03, ends in
  // "_1403-2_O1234.nc".
  if (number > 1) stamp += QStringLiteral("-%1").arg(number);
  return programName.isEmpty() ? stamp + QStringLiteral(".nc")
                               : QStringLiteral("%1_%2.nc").arg(stamp, programName);
}

std::optional<QString> ReceiveArchive::MachineFolder(const QString& machineName) const {
  if (folder_.isEmpty()) return std::nullopt;
  const QString root = QDir::cleanPath(QDir(folder_).absolutePath());
  const QString folder = QDir::cleanPath(QDir(root).filePath(SafeFolderName(machineName)));
  // The safe name cannot leave the archive; this says so once more where it matters.
  if (!folder.startsWith(root + u'/') || folder.mid(root.size() + 1).contains(u'/')) {
    return std::nullopt;
  }
  return folder;
}

ReceiveArchive::Written ReceiveArchive::Write(const QString& machineName, const QDateTime& start,
                                              const QByteArray& bytes,
                                              const QString& previous) const {
  const std::optional<QString> folder = MachineFolder(machineName);
  if (!folder) return {previous, QStringLiteral("there is no folder for the received programs")};
  if (auto problem = MakeFolder(*folder)) return {previous, problem};
  const QString programName = ProgramName(bytes);
  QString path = QDir(*folder).filePath(FileName(start, programName));
  // Another receive in the same minute has this name already: this one takes the next number.
  for (int n = 2; path != previous && QFileInfo::exists(path); ++n) {
    // The search stops at the receive's own earlier file, so a repeated write overwrites it
    // instead of taking a new number.
    path = QDir(*folder).filePath(FileName(start, programName, n));
  }
  if (auto failure = WriteWholeFile(path, bytes)) return {previous, failure};
  // The name can change between writes, once more text shows the program's name. The old file goes
  // only after the new one is written, so a failed write still leaves the earlier copy.
  if (!previous.isEmpty() && previous != path) QFile::remove(previous);
  return {path, std::nullopt};
}

int ReceiveArchive::Sweep(int keepDays, const QDate& today) const {
  if (folder_.isEmpty()) return 0;
  const QDate oldestKept = today.addDays(-keepDays);
  // The format is as long as the date it produces, ten characters, so the underscore is expected
  // at index 10.
  const qsizetype dateLength = QByteArrayView(kDateFormat).size();
  int removed = 0;
  const QDir archive(folder_);
  for (const QString& machine : archive.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QDir folder(archive.filePath(machine));
    for (const QString& name : folder.entryList({QStringLiteral("*.nc")}, QDir::Files)) {
      // Only what the archive wrote itself: a file without its date is someone else's.
      const QDate date = QDate::fromString(name.left(dateLength), QString::fromLatin1(kDateFormat));
      if (!date.isValid() || name.size() <= dateLength || name[dateLength] != u'_') continue;
      // The comparison is strict: with 30 days to keep, a file dated 30 days ago stays and one
      // dated 31 days ago goes. A file that cannot be removed is not counted.
      if (date < oldestKept && folder.remove(name)) ++removed;
    }
  }
  return removed;
}

// A value out of range falls back to the default and is not moved to the nearest limit.
int ReceiveArchive::KeepDays(const QByteArray& setting) {
  bool ok = false;
  const int days = setting.trimmed().toInt(&ok);
  return ok && days >= 1 && days <= kLongestKeepDays ? days : kDefaultKeepDays;
}

}  // namespace quorva
