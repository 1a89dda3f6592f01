#pragma once

#include <QLockFile>
#include <QString>

#include "common/Dialogs.h"

namespace quorva {

// One copy of the program per settings file. Every copy writes its whole machine list at each
// change and at exit, so a second copy on the same file would write its list over the machines
// and renames made in the first. The lock is a file beside the settings file, holding the
// process number and the computer of the copy that owns it; it goes when that copy ends, and one
// left by a copy that was killed, crashed or lost its power is taken over by the next start.
class SettingsLock {
 public:
  static constexpr const char* kFileName = "Quorva.ini.lock";

  // folder: the folder the settings file is kept in, as the program chose it.
  explicit SettingsLock(const QString& folder);

  // Takes the lock for this copy, at start and before anything is written. False when another
  // copy holds it: the operator has been told which one, and this copy must end without writing
  // anything. True when this copy may run, with the lock held or, where none can be made, with
  // the operator told (or with nothing to tell, in a folder that takes no settings at all).
  bool Claim(Dialogs& dialogs);

  // Gives the lock up: at the end of the run, which ends without running destructors.
  void Release();

  bool Held() const { return lock_.isLocked(); }
  const QString& Path() const { return path_; }

 private:
  bool Take();
  QString RunningText(qint64 pid, const QString& host) const;
  QString UnguardedText() const;

  QString folder_;
  QString path_;
  QLockFile lock_;
};

}  // namespace quorva
