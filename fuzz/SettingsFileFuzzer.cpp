// Quorva.ini as an operator may have left it after editing it by hand: whatever the file holds,
// the program loads it and saves it, and
//   - every machine setting written in the file as KEY=value is saved with the same bytes, be
//     they valid in the system's encoding or not (a folder name typed in another code page must
//     still name that folder);
//   - the saved file loads back to the same settings and saves back to the same bytes.

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "FuzzCheck.h"
#include "config/LayoutHost.h"
#include "config/MachineTable.h"
#include "config/SettingsFile.h"

namespace quorva::fuzzing {
namespace {

// The main window as the settings writer sees it: opened at the height the file asked for, on a
// 1080-pixel screen.
class WindowLayout : public LayoutHost {
 public:
  explicit WindowLayout(double height) : height_(height) {}
  double WindowHeight() const override { return height_; }
  double ScreenHeight() const override { return 1080 * 15; }
  void SetWindowHeight(double height) override { height_ = height; }
  void ApplyFontSize(int) override {}

 private:
  double height_;
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  Check(file.open(QIODevice::ReadOnly), "the saved settings file can be read");
  return file.readAll();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
        "the settings file can be written");
}

// Saves a loaded table as the program does, with the window at the height the file asked for;
// returns the bytes saved and, in height, the window height they hold.
QByteArray SaveLoaded(const SettingsFile& settings, const MachineTable& table, double& height) {
  WindowLayout window(table.PageHeight());
  const SaveResult result = settings.SaveMachines(table, 0, window);
  Check(result.ok, "the settings are saved", result.message.toUtf8());
  height = window.WindowHeight();
  return ReadAll(settings.FilePath());
}

QByteArray Where(int machine, std::size_t field, const QString& first, const QString& second) {
  return "  machine " + QByteArray::number(machine) + ", key " + kFieldKeys[field] +
         Expected(Shown(first.left(80)), Shown(second.left(80))).prepend("\n");
}

void CheckSameSettings(const MachineTable& first, const MachineTable& second, double savedHeight) {
  Check(second.MachineCount() == first.MachineCount(), "the same machines load back",
        QByteArray::number(first.MachineCount()) + " then " +
            QByteArray::number(second.MachineCount()));
  for (int m = 1; m <= first.MachineCount(); ++m) {
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      const QString& before = first.Machine(m).At(f);
      const QString& after = second.Machine(m).At(f);
      Check(before == after, "every setting loads back as it was", Where(m, f, before, after));
    }
  }
  Check(second.DragBarYPos() == first.DragBarYPos(), "the drag bar position loads back");
  Check(second.FontSize() == first.FontSize(), "the font size loads back");
  Check(second.PageHeight() == static_cast<int>(savedHeight), "the saved window height loads back");
}

QByteArray FirstDifference(const QByteArray& first, const QByteArray& second) {
  qsizetype at = 0;
  while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
  return "  at byte " + QByteArray::number(at) +
         Expected(Shown(first.mid(std::max<qsizetype>(at - 20, 0), 60)),
                  Shown(second.mid(std::max<qsizetype>(at - 20, 0), 60)))
             .prepend("\n");
}

// The file's lines as bytes, ended by CR LF, CR or LF, as the reader splits them.
QList<QByteArray> ByteLines(const QByteArray& file) {
  QList<QByteArray> lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < file.size(); ++i) {
    if (file[i] != '\r' && file[i] != '\n') continue;
    lines.append(file.mid(start, i - start));
    if (file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < file.size()) lines.append(file.mid(start));
  return lines;
}

// The bytes after "KEY=" on the first line of the section that begins with the key, when that
// line has an "=" there.
std::optional<QByteArray> WrittenValue(const QList<QByteArray>& lines, const QByteArray& section,
                                       const QByteArray& key) {
  qsizetype i = lines.indexOf(section);
  if (i < 0) return std::nullopt;
  for (++i; i < lines.size() && !lines[i].startsWith('['); ++i) {
    if (!lines[i].startsWith(key)) continue;
    if (lines[i].size() <= key.size() || lines[i][key.size()] != '=') return std::nullopt;
    return lines[i].mid(key.size() + 1);
  }
  return std::nullopt;
}

void CheckValuesKept(const QByteArray& file, const QByteArray& saved, int machines) {
  const QList<QByteArray> fileLines = ByteLines(file);
  const QList<QByteArray> savedLines = ByteLines(saved);
  for (int m = 1; m <= machines; ++m) {
    const QByteArray section = "[MC" + QByteArray::number(m) + "]";
    for (const char* key : kFieldKeys) {
      const std::optional<QByteArray> written = WrittenValue(fileLines, section, key);
      if (!written) continue;
      const QByteArray kept = WrittenValue(savedLines, section, key).value_or("(none)");
      Check(kept == *written, "a setting is saved with the bytes the file gave it",
            "  machine " + QByteArray::number(m) + ", key " + key + "\n" +
                Expected(Shown(written->left(80)), Shown(kept.left(80))));
    }
  }
}

}  // namespace
}  // namespace quorva::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorva;
  using namespace quorva::fuzzing;
  static const QTemporaryDir folder(ScratchTemplate());
  const SettingsFile settings(folder.path());
  const QByteArray file(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  Write(settings.FilePath(), file);

  MachineTable first;
  settings.LoadMachines(first);
  double firstHeight = 0;
  const QByteArray firstSave = SaveLoaded(settings, first, firstHeight);
  CheckValuesKept(file, firstSave, first.MachineCount());

  MachineTable second;
  settings.LoadMachines(second);
  CheckSameSettings(first, second, firstHeight);
  double secondHeight = 0;
  const QByteArray secondSave = SaveLoaded(settings, second, secondHeight);
  Check(secondSave == firstSave, "a saved settings file saves back byte for byte",
        FirstDifference(firstSave, secondSave));
  return 0;
}
