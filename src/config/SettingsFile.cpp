#include "config/SettingsFile.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <limits>
#include <optional>

#include "common/FileWriter.h"
#include "common/TextNumbers.h"

namespace quorva {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The file's lines; CR LF, CR or LF end a line. Nothing when it cannot be opened.
std::optional<QStringList> ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromLocal8Bit(file.readAll());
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

QString SectionOf(int number) {
  return QStringLiteral("[MC%1]").arg(number);
}

bool IsSentinel(const QString& value) {
  return value == kNoIniFile || value == kNoSection || value == kNoValue;
}

int ToInt32(double value) {
  const long long rounded = RoundHalfEven(value);
  constexpr long long low = std::numeric_limits<int>::min();
  constexpr long long high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(rounded, low, high));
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
    // The character after the key is taken as the "=" whatever it is.
    if (line.startsWith(key)) return line.mid(key.size() + 1);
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
  table.ClearRows();
  // One read of the file serves every lookup; each gives what a fresh read would.
  const auto lines = ReadLines(FilePath());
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
  table.SetPageHeight(ToInt32(LeadingNumber(lookup(screen, "PAGEHEIGHT"))));
  table.SetDragBarYPos(ToInt32(LeadingNumber(lookup(screen, "DRAGBARYPOS"))));
  const long long font = RoundHalfEven(LeadingNumber(lookup(screen, "FONTSIZE")));
  table.SetFontSize(font >= 8 && font <= 20 ? static_cast<int>(font) : 10);
}

QByteArray SettingsFile::Compose(const MachineTable& table, int skip, double windowHeight) {
  QByteArray out;
  const auto line = [&](const QString& text) { out += text.toLocal8Bit() + kLineEnd; };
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

SaveResult SettingsFile::SaveMachines(const MachineTable& table, int skip, LayoutHost& host) const {
  const double height = host.WindowHeight();
  if (height < kMinimumWindowHeight || height > host.ScreenHeight()) {
    host.SetWindowHeight(kMinimumWindowHeight);
  }
  const QByteArray text = Compose(table, skip, host.WindowHeight());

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
