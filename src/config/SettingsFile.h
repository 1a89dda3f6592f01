#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "config/LayoutHost.h"
#include "config/MachineTable.h"

namespace quorva {

// What ReadSetting returns instead of a value.
inline const QString kNoIniFile = QStringLiteral("NOINIFILE");  // the file cannot be opened
inline const QString kNoSection = QStringLiteral("NO_MC");      // no line equals the section
inline const QString kNoValue = QStringLiteral("NOINIVAL");     // the section has no such key

// The outcome of a save: on failure, which file and why.
struct SaveResult {
  bool ok = true;
  QString message;
};

// "Quorva.ini": every machine's settings and the window layout, in a text format of its own with
// CR LF line ends, rewritten whole after every change.
class SettingsFile {
 public:
  static constexpr const char* kFileName = "Quorva.ini";
  static constexpr const char* kTemporaryName = "X_Quorva.ini";
  static constexpr int kMinimumWindowHeight = 6800;

  explicit SettingsFile(QString programFolder);

  const QString& Folder() const { return folder_; }
  QString FilePath() const;

  // The value of key in section (the whole header line, brackets included), or a sentinel.
  // fileName is taken relative to the program's folder.
  QString ReadSetting(const QString& fileName, const QString& section, const QString& key) const;

  // Fills the table and the layout values from the settings file.
  void LoadMachines(MachineTable& table) const;

  // Writes every machine except number skip (0 for none), renumbering those after it, and the
  // layout, first to "X_Quorva.ini" and then in place of "Quorva.ini".
  SaveResult SaveMachines(const MachineTable& table, int skip, LayoutHost& host) const;

  // The text SaveMachines writes, for the given window height.
  static QByteArray Compose(const MachineTable& table, int skip, double windowHeight);

  // The lookup on lines already read: the value, kNoSection or kNoValue.
  static QString Lookup(const QStringList& lines, const QString& section, const QString& key);

 private:
  QString folder_;
};

}  // namespace quorva
