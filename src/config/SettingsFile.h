#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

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

// A settings file that holds more machines than a load took from it, and the copy of it kept.
struct UnreadMachines {
  int held = 0;
  int read = 0;
  // Where the copy is (or was to be) kept.
  QString copy;
  // Why the copy could not be written; nothing when it was.
  std::optional<QString> failure;
};

// "Quorva.ini": every machine's settings and the window layout, in a text format of its own with
// CR LF line ends, rewritten whole after every change.
class SettingsFile {
 public:
  static constexpr const char* kFileName = "Quorva.ini";
  static constexpr const char* kTemporaryName = "X_Quorva.ini";
  // The copy of a file whose machines could not all be read; further ones are numbered ".2" on.
  static constexpr const char* kUnreadCopyName = "Quorva.ini.bad";
  static constexpr int kMinimumWindowHeight = 6800;

  explicit SettingsFile(QString programFolder);

  const QString& Folder() const { return folder_; }
  QString FilePath() const;

  // The value of key in section (the whole header line, brackets included), or a sentinel.
  // fileName is taken relative to the program's folder.
  QString ReadSetting(const QString& fileName, const QString& section, const QString& key) const;

  // Fills the table and the layout values from the settings file.
  void LoadMachines(MachineTable& table) const;
  // The same on the file's content already read; nothing stands for a file that cannot be opened.
  static void LoadMachinesFrom(const std::optional<QByteArray>& content, MachineTable& table);

  // How many machines the content plainly holds, whether or not a load can read them: the
  // machine section headers and the name lines, each counted even when a hand edit spoiled it for
  // the reader (letter case, spaces, leading zeros, a byte-order mark, UTF-16).
  static int MachinesHeld(const QByteArray& content);

  // When the settings file holds more machines than table took from it, the next save would drop
  // them: a copy of the file as it is is kept beside it first, under a name no other copy has
  // (one with the same content is used again). Nothing when every machine was read.
  std::optional<UnreadMachines> KeepUnreadMachines(const MachineTable& table) const;

  // Writes every machine except number skip (0 for none), renumbering those after it, and the
  // layout, first to "X_Quorva.ini" and then in place of "Quorva.ini".
  SaveResult SaveMachines(const MachineTable& table, int skip, LayoutHost& host) const;

  // The text SaveMachines writes, for the given window height; nothing when a value cannot be
  // written (see WriteRefusal).
  static std::optional<QByteArray> Compose(const MachineTable& table, int skip,
                                           double windowHeight);

  // Why the machines cannot be written, for the operator: a value with a line break or with a
  // character the file's encoding cannot carry. Nothing when they can.
  static std::optional<QString> WriteRefusal(const MachineTable& table, int skip);

  // The lookup on lines already read: the value, kNoSection or kNoValue.
  static QString Lookup(const QStringList& lines, const QString& section, const QString& key);

 private:
  QString folder_;
};

}  // namespace quorva
