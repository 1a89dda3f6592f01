#pragma once

#include <QString>

namespace quorva {

// Paths are split at the platform's separators, as its file dialogs return them: "\" and "/"
// (and a drive's ":" for the file name) on Windows, "/" elsewhere.

// The file name: the part after the last separator; the whole path when there is none.
QString FileNameOf(const QString& path);

// The folder: the part before the last separator, provided that separator is at least the third
// character; otherwise empty. A file in a drive's root thus gives the drive alone ("C:").
QString FolderOf(const QString& path);

// Whether a new file can be created in folder (a probe file is made and removed at once).
bool FolderIsWritable(const QString& folder);

// The folder the program keeps its settings and working files in: the folder of the executable,
// or the per-user configuration folder when that one cannot be written (an installed program).
QString ResolveProgramFolder();

// The choice behind it: executableFolder when a file can be created there and it is not a system
// program folder such as /usr/bin (an installed program run as root), else perUserFolder (created
// when missing).
QString ChooseProgramFolder(const QString& executableFolder, const QString& perUserFolder);

}  // namespace quorva
