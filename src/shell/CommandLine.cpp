/*
 * Decides from the argument list whether the program prints help, its version or the transfer log,
 * or opens its window, and supplies the texts and arguments those commands need. ModeOf comes
 * first; LogArguments is for a list in which it found --log. Nothing here prints or keeps state.
 */
#include "shell/CommandLine.h"

namespace quorva {

CommandLineMode ModeOf(const QStringList& arguments) {
  // Skips the program's name. An empty list stays empty and so gives the window.
  const QStringList given = arguments.mid(1);
  if (given.contains(QLatin1String("--help")) || given.contains(QLatin1String("-h"))) {
    return CommandLineMode::kHelp;
  }
  if (given.contains(QLatin1String("--version"))) return CommandLineMode::kVersion;
  if (given.contains(QLatin1String("--log"))) return CommandLineMode::kLog;
  // An option not known here is no error at this point: it leads to the window, as Qt's own
  // options must.
  return CommandLineMode::kWindow;
}

QStringList LogArguments(const QStringList& arguments) {
  // For "quorva --log 5" the index is 1, so the list from 2 on, "5", is returned. Without --log
  // the index is -1 and the whole list comes back, the program's name included.
  return arguments.mid(arguments.indexOf(QLatin1String("--log")) + 1);
}

QString UsageText() {
  return QStringLiteral(
      "Usage: quorva [Qt options]\n"
      "       quorva --log [N]\n"
      "       quorva --help | --version\n"
      "\n"
      "Quorva sends CNC part programs to machine tools and receives them over RS-232.\n"
      "Without an option of its own it opens its window; Qt's options, such as\n"
      "-platform, go to Qt.\n"
      "\n"
      "  --log [N]    print the last N transfers of the transfer record (20 by\n"
      "               default), oldest first, one to a line, and exit; it needs no\n"
      "               display\n"
      "  -h, --help   show this help and exit\n"
      "  --version    show the version and exit\n"
      "\n"
      "COMn opens the device (or rfc2217://host:port, tcp://host:port) named by the\n"
      "environment variable QUORVA_COMn, else by COMn= in the [Ports] section of\n"
      "quorva-serve.ini beside Quorva.ini, else /dev/ttyS<n-1>. The settings are\n"
      "Quorva.ini beside the program, or in ~/.config/Quorva/ when that folder cannot\n"
      "be written; the transfer record is transfers.csv in ~/.local/share/Quorva/\n"
      "($XDG_DATA_HOME/Quorva/).\n"
      "\n"
      "Exit status of --log: 0 when it printed the transfers or none are recorded yet,\n"
      "1 when the transfer record cannot be read, 2 for a mistake on the command line.\n");
}

QString VersionText(const QString& version) {
  return QStringLiteral("quorva %1\n").arg(version);
}

}  // namespace quorva
