#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace quorva {

// Every program received from a control, kept as it arrived in the editor, in
// <data folder>/received/<machine name>/<date>_<time>[_<program name>].nc, for as many days as
// QUORVA_KEEP_DAYS says (90 unless it says otherwise).
class ReceiveArchive {
 public:
  static constexpr int kDefaultKeepDays = 90;
  static constexpr int kLongestKeepDays = 36'500;
  static constexpr const char* kFolderName = "received";

  // dataFolder is the per-user data folder; the archive is its folder "received".
  explicit ReceiveArchive(const QString& dataFolder);

  QString Folder() const { return folder_; }

  // A machine name made safe to be a folder's name on every system: no separators, no control
  // characters, no "." or "..", no name Windows keeps for a device, not too long. A name that had
  // to be changed gets a short checksum of itself, so that two machines whose names differ only
  // in such characters still keep their programs apart.
  static QString SafeFolderName(const QString& machineName);

  // The program's O-number ("O1234", also from ":1234") or name (BEGIN PGM name, %_N_name_MPF),
  // found at its head and reduced to letters, digits, "_" and "-"; empty when it has none.
  static QString ProgramName(const QByteArray& text);

  // "2026-12-15_0930_O1234.nc", or "2026-12-15_0930.nc" without a program name; the second
  // program received in the same minute is "2026-12-15_0930-2_O1234.nc".
  static QString FileName(const QDateTime& start, const QString& programName, int number = 1);

  struct Written {
    QString path;                    // where the program is now (empty when nothing is)
    std::optional<QString> failure;  // why it could not be written
  };
  // Writes what a receive brought. previous is where the same receive was written before (empty
  // the first time): that file is rewritten, or replaced by one under the new name when the
  // program's name has changed, so that one receive always leaves one file.
  Written Write(const QString& machineName, const QDateTime& start, const QByteArray& bytes,
                const QString& previous) const;

  // Removes archived programs dated more than keepDays before today; returns how many.
  int Sweep(int keepDays, const QDate& today) const;

  // The days to keep from QUORVA_KEEP_DAYS: a whole number of 1 to kLongestKeepDays, else the
  // default.
  static int KeepDays(const QByteArray& setting);

 private:
  // The folder of a machine's programs, or nothing when it would not lie inside the archive.
  std::optional<QString> MachineFolder(const QString& machineName) const;

  QString folder_;
};

}  // namespace quorva
