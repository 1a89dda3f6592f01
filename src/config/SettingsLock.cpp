#include "config/SettingsLock.h"

#include <QDir>
#include <QSysInfo>

#include "common/Paths.h"
#include "config/SettingsFile.h"

namespace quorva {

namespace {

// A copy starting at the same moment has made the lock file but not yet written its process
// number into it: how long it is given before the file counts as one cut short (a power cut
// between its making and its writing).
constexpr int kSettleMs = 1000;

bool IsThisComputer(const QString& host) {
  return host.isEmpty() || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// Why the lock file could not be made, for the operator.
QString WhyNotMade(QLockFile::LockError error) {
  switch (error) {
    case QLockFile::PermissionError:
      return QStringLiteral("no permission to create it");
    case QLockFile::LockFailedError:
      return QStringLiteral("something else is in the way under that name");
    case QLockFile::NoError:
    case QLockFile::UnknownError:
      break;
  }
  return QStringLiteral("it could not be written; the disk may be full");
}

bool HasOwner(const QLockFile& lock) {
  return lock.getLockInfo(nullptr, nullptr, nullptr);
}

}  // namespace

SettingsLock::SettingsLock(const QString& folder)
    : folder_(folder), path_(QDir(folder).filePath(QString::fromLatin1(kFileName))), lock_(path_) {
  // The lock is held for the whole run, weeks on a shop PC that is never switched off: an age
  // limit would hand the settings to a second copy while the first still runs. A lock is stale
  // only when its owner no longer runs on this computer (QLockFile compares the process number,
  // the program's name and the computer's boot).
  lock_.setStaleLockTime(0);
}

bool SettingsLock::Take() {
  if (lock_.tryLock(0)) return true;
  if (lock_.error() != QLockFile::LockFailedError || HasOwner(lock_)) return false;
  if (lock_.tryLock(kSettleMs)) return true;
  if (lock_.error() != QLockFile::LockFailedError || HasOwner(lock_)) return false;
  // Still no owner written: a file cut short. QLockFile removes none that a running copy holds
  // (locked on POSIX, open on Windows), so a copy that is merely slow keeps its lock.
  return lock_.removeStaleLockFile() && lock_.tryLock(0);
}

bool SettingsLock::Claim(Dialogs& dialogs) {
  if (Take()) return true;
  qint64 pid = 0;
  QString host;
  if (lock_.error() == QLockFile::LockFailedError && lock_.getLockInfo(&pid, &host, nullptr)) {
    dialogs.ShowMessage(kProgramTitle, RunningText(pid, host), MessageIcon::Warning,
                        MessageButtons::Ok);
    return false;
  }
  // A folder that takes no new file takes no settings either: every save there fails and says
  // so, so no copy can write over another's, and the operator can still send programs.
  if (!FolderIsWritable(folder_)) return true;
  // The folder takes files but not the lock (a full disk, something else under its name).
  // Refusing to start over the lock alone would keep the operator from the machines; instead
  // they are told that a second copy would not be stopped.
  dialogs.ShowMessage(kProgramTitle, UnguardedText(), MessageIcon::Warning, MessageButtons::Ok);
  return true;
}

void SettingsLock::Release() {
  lock_.unlock();
}

QString SettingsLock::RunningText(qint64 pid, const QString& host) const {
  const QString settings = QDir::toNativeSeparators(
      QDir(folder_).filePath(QString::fromLatin1(SettingsFile::kFileName)));
  const QString why = QStringLiteral(
      "This copy ends without changing anything: two copies would each write their own machine "
      "list over the other's.");
  if (IsThisComputer(host)) {
    return QStringLiteral(
               "Quorva is already running with these settings (process %1).\r\n\r\n%2 Use the "
               "Quorva window that is already open.\r\n\r\nSettings: %3")
        .arg(QString::number(pid), why, settings);
  }
  // A copy on another computer (a shared folder) cannot be seen from here, alive or not.
  return QStringLiteral(
             "Quorva is already running with these settings on the computer \"%1\" (process "
             "%2).\r\n\r\n%3 Use Quorva on that computer; if it no longer runs there, delete "
             "\"%4\" and start Quorva again.\r\n\r\nSettings: %5")
      .arg(host, QString::number(pid), why, QDir::toNativeSeparators(path_), settings);
}

QString SettingsLock::UnguardedText() const {
  return QStringLiteral(
             "Quorva cannot make sure that it is the only copy running with these settings: the "
             "lock file \"%1\" could not be made (%2).\r\n\r\nDo not start Quorva a second time "
             "with these settings: the copy that ends last would write its machine list over "
             "the other's.")
      .arg(QDir::toNativeSeparators(path_), WhyNotMade(lock_.error()));
}

}  // namespace quorva
