#pragma once

#include <QString>
#include <QStringList>

namespace quorva {

// What the command line asks of `quorva`: its window (Qt's own options such as -platform go to
// Qt), or one of the commands that print and end without a window, and so without a display.
enum class CommandLineMode { kWindow, kHelp, kVersion, kLog };

// The mode for the program's arguments (the program's name first). --help (-h) and --version
// come before --log wherever they stand.
CommandLineMode ModeOf(const QStringList& arguments);

// The arguments after --log.
QStringList LogArguments(const QStringList& arguments);

// The text of --help.
QString UsageText();

// The text of --version.
QString VersionText(const QString& version);

}  // namespace quorva
