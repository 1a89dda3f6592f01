/*
 * Decides where a punched program ends, what name it is saved under and which file answers a
 * request. The functions hold no state but for ProgramEnd, whose flag carries over from piece to
 * piece. FindProgramFile() builds the name it looks for with SavedFileName(), so saving and
 * finding agree on names.
 */
#include "serve/ServeRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "record/ReceiveArchive.h"

namespace quorva {

namespace {

QString StampOf(const QDateTime& when) {
  return when.toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

}  // namespace

bool IsTapeFeed(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0' || (c >= 0x11 && c <= 0x14);
}

std::optional<qsizetype> ProgramEnd::Take(const QByteArray& piece) {
  // With "%\nO1\n" and then "M30\n%\n", the first piece gives nothing and sets content_, and the
  // second gives 5, leaving the last line end out. Nothing resets content_, so the next program
  // needs a new ProgramEnd.
  for (qsizetype i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '%' && content_) return i + 1;
    if (c != '%' && !IsTapeFeed(c)) content_ = true;
  }
  return std::nullopt;
}

QString ProgramNumber(const QByteArray& program) {
  const QString name = ReceiveArchive::ProgramName(program);
  // The archive also names programs by other controls' headings; only an O-number is a number.
  if (name.size() < 2 || name[0] != u'O') return {};
  for (qsizetype i = 1; i < name.size(); ++i) {
    if (!name[i].isDigit()) return {};
  }
  return name.mid(1);
}

QString SavedFileName(const QString& prefix, const QString& number, const QString& extension,
                      const QDateTime& received) {
  const QString stem = number.isEmpty() ? StampOf(received) : prefix + number;
  return extension.isEmpty() ? stem : stem + u'.' + extension;
}

QString VersionPath(const QString& fileName, const QDateTime& moved) {
  return QStringLiteral("versions/%1.%2").arg(fileName, StampOf(moved));
}

bool IsSafeProgramName(const QString& name) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
  if (!allowed.match(name).hasMatch()) return false;
  // Dots alone name the folder or the one above it.
  return name.count(u'.') != name.size();
}

QString FindProgramFile(const QString& folder, const QString& prefix, const QString& name,
                        const QString& extension) {
  if (!IsSafeProgramName(name)) return {};
  // The empty date is never used: a name that passed the check is not empty, so it stands where
  // the number would.
  const QString wanted = SavedFileName(prefix, name, extension, {});
  const QDir dir(folder);
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return {};
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    if (entry.fileName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    // A link that leads out of the folder does not count as a file in it.
    const QFileInfo target(entry.canonicalFilePath());
    // Both sides are canonical paths, so a folder reached through a link still matches; a link to
    // another file in the same folder passes.
    if (!target.isFile() || target.absolutePath() != root) continue;
    return entry.absoluteFilePath();
  }
  return {};
}

// With 9999, "0012" and "\n" this gives "%\nO9999\n(NOT FOUND 0012)\n%\n".
QByteArray NotFoundProgram(int requestNumber, const QString& name, const QByteArray& blockEnd) {
  return "%" + blockEnd + "O" + QByteArray::number(requestNumber) + blockEnd + "(NOT FOUND " +
         name.toLatin1() + ")" + blockEnd + "%" + blockEnd;
}

}  // namespace quorva
