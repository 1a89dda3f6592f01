#include "config/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <optional>

#include "common/FileWriter.h"
#include "common/LocalText.h"
#include "common/TextNumbers.h"
#include "config/SettingRefusals.h"

namespace quorva {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The file's whole content; nothing when it cannot be opened.
std::optional<QByteArray> ReadContent(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

// The content's lines; CR LF, CR or LF end a line. Every byte is kept, even one the system's
// encoding does not know, so that a save writes back what it read.
QStringList LinesOf(const QByteArray& content) {
  const QString text = DecodeLocalText(content);
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(text.mid(start, i - start));
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.append(text.mid(start));
  return lines;
}

std::optional<QStringList> ReadLines(const QString& path) {
  const auto content = ReadContent(path);
  if (!content) return std::nullopt;
  return LinesOf(*content);
}

QString SectionOf(int number) {
  return QStringLiteral("[MC%1]").arg(number);
}

bool IsSentinel(const QString& value) {
  return value == kNoIniFile || value == kNoSection || value == kNoValue;
}

// A line as a reader that forgives hand edits sees it: without NULs and byte-order marks (a file
// saved as UTF-16 holds them everywhere), without spaces around it, in capitals.
QByteArray Forgiving(QByteArray line) {
  if (line.startsWith("\xEF\xBB\xBF")) line.remove(0, 3);
  line.removeIf([](char c) { return c == '\0' || c == '\xFE' || c == '\xFF'; });
  return line.trimmed().toUpper();
}

bool IsDigits(const QByteArray& text) {
  return !text.isEmpty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool LooksLikeMachineHeader(const QByteArray& line) {
  if (!line.startsWith('[') || !line.endsWith(']')) return false;
  const QByteArray inside = line.mid(1, line.size() - 2).trimmed();
  return inside.startsWith("MC") && IsDigits(inside.mid(2).trimmed());
}

QString Describe(const QString& path, const QString& reason) {
  return QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

SettingsFile::SettingsFile(QString programFolder) : folder_(std::move(programFolder)) {}

QString SettingsFile::FilePath() const {
  return QDir(folder_).filePath(QString::fromLatin1(kFileName));
}

QString SettingsFile::Lookup(const QStringList& lines, const QString& section, const QString& key) {
  qsizetype i = 0;
  while (i < lines.size() && lines[i] != section) ++i;
  if (i == lines.size()) return kNoSection;
  for (++i; i < lines.size(); ++i) {
    const QString& line = lines[i];
    if (line.startsWith(u'[')) return kNoValue;
    // The character after the key is taken as the "=" whatever it is, a character of two
    // UTF-16 units included.
    if (line.startsWith(key)) {
      const qsizetype after = key.size();
      const bool pair = after + 1 < line.size() && line[after].isHighSurrogate() &&
                        line[after + 1].isLowSurrogate();
      return line.mid(after + (pair ? 2 : 1));
    }
  }
  return kNoValue;
}

QString SettingsFile::ReadSetting(const QString& fileName, const QString& section,
                                  const QString& key) const {
  const auto lines = ReadLines(QDir(folder_).filePath(fileName));
  if (!lines) return kNoIniFile;
  return Lookup(*lines, section, key);
}

void SettingsFile::LoadMachines(MachineTable& table) const {
  LoadMachinesFrom(ReadContent(FilePath()), table);
}

void SettingsFile::LoadMachinesFrom(const std::optional<QByteArray>& content, MachineTable& table) {
  table.ClearRows();
  // One read of the file serves every lookup; each gives what a fresh read would.
  const std::optional<QStringList> lines =
      content ? std::optional<QStringList>(LinesOf(*content)) : std::nullopt;
  const auto lookup = [&](const QString& section, const char* key) {
    return lines ? Lookup(*lines, section, QString::fromLatin1(key)) : kNoIniFile;
  };

  int count = 0;
  for (int n = 1; n <= MachineTable::MaxMachines; ++n) {
    const QString section = SectionOf(n);
    const QString name = lookup(section, kFieldKeys[0]);
    if (name.isEmpty() || IsSentinel(name)) break;
    MachineRecord& record = table.Machine(n);
    record.At(0) = name;
    for (std::size_t f = 1; f < kFieldCount; ++f) record.At(f) = lookup(section, kFieldKeys[f]);
    count = n;
  }
  table.SetMachineCount(count);

  const QString screen = QStringLiteral("[SCREEN]");
  table.SetPageHeight(ToInt32(RoundHalfEven(LeadingNumber(lookup(screen, "PAGEHEIGHT")))));
  table.SetDragBarYPos(ToInt32(RoundHalfEven(LeadingNumber(lookup(screen, "DRAGBARYPOS")))));
  const long long font = RoundHalfEven(LeadingNumber(lookup(screen, "FONTSIZE")));
  table.SetFontSize(font >= 8 && font <= 20 ? static_cast<int>(font) : 10);
}

std::optional<QString> SettingsFile::WriteRefusal(const MachineTable& table, int skip) {
  for (int r = 1; r <= table.MachineCount(); ++r) {
    if (r == skip) continue;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      const auto fault = WriteFault(table.Machine(r).At(f));
      if (!fault) continue;
      const QString what = fault == SettingFault::kLineBreak
                               ? QStringLiteral("a line break")
                               : QStringLiteral("a character that the file cannot carry");
      return QStringLiteral("The settings were not saved: the %1 of machine %2 holds %3.")
          .arg(FieldDescription(static_cast<Field>(f)))
          .arg(r)
          .arg(what);
    }
  }
  return std::nullopt;
}

std::optional<QByteArray> SettingsFile::Compose(const MachineTable& table, int skip,
                                                double windowHeight) {
  // A value with a line break would write a line of its own; one the encoding cannot carry
  // would come back as another text. Neither is written: the whole save is refused.
  if (WriteRefusal(table, skip)) return std::nullopt;
  QByteArray out;
  const auto line = [&](const QString& text) {
    out += EncodeLocalText(text).value_or(QByteArray()) + kLineEnd;
  };
  int section = 1;
  for (int r = 1; r <= table.MachineCount(); ++r) {
    if (r == skip) continue;
    line(SectionOf(section++));
    const MachineRecord& record = table.Machine(r);
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      line(QString::fromLatin1(kFieldKeys[f]) + u'=' + record.At(f));
    }
    line(QString());
  }
  line(QStringLiteral("[SCREEN]"));
  line(QStringLiteral("PAGEHEIGHT=") + FormatNumber(windowHeight));
  line(QStringLiteral("DRAGBARYPOS=") + QString::number(table.DragBarYPos()));
  line(QStringLiteral("FONTSIZE=") + QString::number(table.FontSize()));
  line(QString());
  return out;
}

int SettingsFile::MachinesHeld(const QByteArray& content) {
  int headers = 0;
  int names = 0;
  qsizetype start = 0;
  while (start <= content.size()) {
    qsizetype end = start;
    while (end < content.size() && content[end] != '\r' && content[end] != '\n') ++end;
    const QByteArray line = Forgiving(content.mid(start, end - start));
    if (LooksLikeMachineHeader(line)) ++headers;
    if (line.startsWith("MCNAME")) ++names;
    start = end + 1;
  }
  return std::max(headers, names);
}

std::optional<UnreadMachines> SettingsFile::KeepUnreadMachines(const MachineTable& table) const {
  const std::optional<QByteArray> content = ReadContent(FilePath());
  if (!content) return std::nullopt;
  const int held = MachinesHeld(*content);
  if (held <= table.MachineCount()) return std::nullopt;

  UnreadMachines unread{held, table.MachineCount(), {}, {}};
  const QDir folder(folder_);
  const QString base = QString::fromLatin1(kUnreadCopyName);
  constexpr int kMostCopies = 999;
  for (int n = 1; n <= kMostCopies; ++n) {
    const QString name = n == 1 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
    unread.copy = folder.filePath(name);
    const QFileInfo info(unread.copy);
    if (!info.exists() && !info.isSymLink()) {
      unread.failure = WriteWholeFile(unread.copy, *content);
      return unread;
    }
    // The same file kept at an earlier start, which the program could not replace since.
    if (ReadContent(unread.copy) == content) return unread;
  }
  unread.copy = folder.filePath(base);
  unread.failure = QStringLiteral("there are already %1 copies beside it").arg(kMostCopies);
  return unread;
}

SaveResult SettingsFile::SaveMachines(const MachineTable& table, int skip, LayoutHost& host) const {
  // Refused before anything changes, the window's height included.
  if (auto refusal = WriteRefusal(table, skip)) return {false, *refusal};
  const double height = host.WindowHeight();
  if (height < kMinimumWindowHeight || height > host.ScreenHeight()) {
    host.SetWindowHeight(kMinimumWindowHeight);
  }
  const QByteArray text = Compose(table, skip, host.WindowHeight()).value();  // checked above

  // "X_Quorva.ini" first, as a copy that stays in the folder; the settings file itself only when
  // that went in whole. Each is replaced in one step: a crash or a full disk leaves either the old
  // file or the new one, never half of one.
  const QString temporary = QDir(folder_).filePath(QString::fromLatin1(kTemporaryName));
  if (const auto failure = WriteWholeFile(temporary, text)) {
    return {false, QStringLiteral("The settings could not be written to %1")
                       .arg(Describe(temporary, *failure))};
  }
  if (const auto failure = WriteWholeFile(FilePath(), text)) {
    return {false, QStringLiteral("The settings could not be saved to %1")
                       .arg(Describe(FilePath(), *failure))};
  }

  host.ApplyFontSize(table.FontSize());
  return {};
}

}  // namespace quorva
