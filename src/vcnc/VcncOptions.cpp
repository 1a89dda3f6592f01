/*
 * Turns the command line into a VcncOptions, or into a text and an exit code when the program
 * should stop at once, and works out from the options how fast the line and the machine run.
 * ParseOptions reads the arguments from left to right and stops at the first mistake or request
 * for help. Rules that involve two options are checked after the last argument, so the order in
 * which they are typed does not matter. The speeds build on each other: bits per character give
 * characters a second, and these give the machine's default use.
 */
#include "vcnc/VcncOptions.h"

#include <cmath>

#include "common/Rates.h"
#include "serial/SerialDriver.h"
#include "vcnc/ProgramRequest.h"

namespace quorva::vcnc {

namespace {

// Ends the parse with exit code 2, the status the help text gives for a mistake on the command
// line.
OptionsExit Mistake(const QString& what) {
  return {QStringLiteral("quorva-vcnc: %1\nTry 'quorva-vcnc --help'.\n").arg(what), 2};
}

// Empty when text is no number, does not fit an int or lies outside low to high, both of which are
// allowed themselves. For --com, "99" gives 99 and "100" gives nothing.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
  bool ok = false;
  const int value = text.toInt(&ok);
  if (!ok || value < low || value > high) return std::nullopt;
  return value;
}

std::optional<double> Seconds(const QString& text, double low, double high) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value < low || value > high) return std::nullopt;
  return value;
}

}  // namespace

// The defaults and ranges in this text are typed by hand. A change to a default in VcncOptions or
// to a range in ParseOptions has to be made here too.
QString HelpText() {
  return QStringLiteral(
      "Usage: quorva-vcnc [OPTION]...\n"
      "A virtual machine tool for Quorva on a pseudo-terminal: it takes programs as a\n"
      "drip-feeding control does, and punches programs out as a control does.\n"
      "\n"
      "It prints the line that maps Quorva's COM port to its pseudo-terminal, e.g.\n"
      "  QUORVA_COM1=/dev/pts/7\n"
      "Start Quorva with that line in its environment and give the machine the same\n"
      "rate, data bits, parity and stop bits.\n"
      "\n"
      "The line:\n"
      "  --link PATH          also make a symlink PATH to the pseudo-terminal (removed at\n"
      "                       the end); the printed line then names PATH\n"
      "  --com N              the COM number of the printed line, 1 to 99 (default 1)\n"
      "  --rate BPS           line rate in bit/s (default 9600)\n"
      "  --bits 7|8           data bits (default 8)\n"
      "  --parity none|even|odd  parity (default none)\n"
      "  --stop 1|2           stop bits (default 1)\n"
      "                       A pseudo-terminal has no line: these time the control,\n"
      "                       which takes characters no faster than such a line\n"
      "                       brings them.\n"
      "\n"
      "Receiving (what it does unless told to punch):\n"
      "  --buffer N           the control's input buffer in bytes (default 256)\n"
      "  --consume N          characters a second the machine uses from its buffer\n"
      "                       (default: half the line's, 480 at 9600 bit/s 8N1)\n"
      "  --rts                hold the PC as RTS/CTS does: take nothing from the line\n"
      "                       while holding (a pseudo-terminal has no RTS/CTS\n"
      "                       wires) and send no Xon/Xoff; otherwise it sends Xoff\n"
      "                       when the buffer is three quarters full and Xon when\n"
      "                       it is a quarter full\n"
      "  --out DIR            save each program received into DIR (default: the\n"
      "                       current folder; made when missing), named by its\n"
      "                       O-number (O1234 -> O1234.nc), else by date and time;\n"
      "                       an existing file is never replaced\n"
      "  --gap S              seconds without a byte that end a program (default 2); a\n"
      "                       program also ends when Quorva closes the port\n"
      "\n"
      "Punching:\n"
      "  --punch FILE         send FILE, a regular file, when a key is pressed (each\n"
      "                       time), paced at the line rate, stopping on Quorva's Xoff\n"
      "                       until its Xon\n"
      "  --leader N           NULs sent before and after a punched file (default 50)\n"
      "  --start-signal xon|dc2  send a start signal (Xon or DC2) when a key is pressed,\n"
      "                       for Quorva's wait for a start signal\n"
      "  --repeat S           also send the start signal every S seconds\n"
      "\n"
      "Requesting (a receiving control that asks the PC for a program):\n"
      "  --request NAME       once the port is opened, punch a request for the program\n"
      "                       NAME (1 to 64 letters, digits, '_', '-' and '.') as\n"
      "                       --punch punches a file, then receive and save the\n"
      "                       answer as a receiving control does; a key punches the\n"
      "                       request again (with --start-signal, a key sends that)\n"
      "  --request-number N   the request's program number, 1 to 99999999 (default\n"
      "                       9999). The request is the blocks \"%\", \"O\" and N,\n"
      "                       \"(PRG=NAME)\", \"M30\" and \"%\", each ended by LF, with\n"
      "                       the --leader NULs before and after it\n"
      "\n"
      "  -h, --help           show this help and exit\n"
      "\n"
      "A key is any key typed in its terminal, or a line on its standard input.\n"
      "For each program received it prints one line: its file, bytes, lines, duration,\n"
      "holds (how often it held the sender: Xoffs sent, or with --rts the times it\n"
      "stopped taking), overruns (characters that came while its buffer was full: a\n"
      "real control would have lost them; they are kept in the file), the leader\n"
      "and trailer it recognised, and the longest wait for data (how long the PC let it\n"
      "wait for the next character while it was not holding: a real control would\n"
      "have run its buffer dry). Ctrl+C ends it; a program being received is saved\n"
      "first. A second Ctrl+C ends it at once.\n"
      "\n"
      "Exit status: 0 when it ended normally, 1 when the pseudo-terminal or a file\n"
      "could not be used, 2 for a mistake on the command line.\n");
}

// The options carry the same parity codes as LineSettings, so they are copied unchanged. With 8
// data bits, no parity and 1 stop bit a character takes 1 + 8 + 0 + 1 = 10 bits. The namespace in
// the call picks the function for LineSettings, not this one.
int FrameBits(const VcncOptions& options) {
  LineSettings settings;
  settings.bitsPerSecond = options.bitsPerSecond;
  settings.dataBits = options.dataBits;
  settings.parityCode = options.parityCode;
  settings.stopBits = options.stopBits;
  return quorva::FrameBits(settings);
}

// The cast keeps the fraction: 9600 bit/s at 11 bits a character is about 872.7 characters a
// second, where whole numbers would give 872.
double LineCharactersPerSecond(const VcncOptions& options) {
  return static_cast<double>(options.bitsPerSecond) / FrameBits(options);
}

// 0 stands for a --consume that was not given. At 9600 bit/s and 10 bits a character the line
// brings 960 characters a second, so the machine then uses 480.
double ConsumedPerSecond(const VcncOptions& options) {
  return options.consumePerSecond > 0 ? options.consumePerSecond
                                      : LineCharactersPerSecond(options) / 2;
}

// Argument 0 is the program's own name and is skipped. An option given twice keeps its last value,
// since each one simply overwrites its field.
std::variant<VcncOptions, OptionsExit> ParseOptions(const QStringList& arguments) {
  VcncOptions options;
  // requestNumber starts as "9999", so its value cannot tell whether the option was typed. This
  // flag can, even for "--request-number 9999".
  bool numberGiven = false;
  for (int i = 1; i < arguments.size(); ++i) {
    QString name = arguments[i];
    std::optional<QString> attached;
    // Splits at the first "=" only, so "--link=/tmp/a=b" gives the name "--link" and the value
    // "/tmp/a=b". Arguments without the leading "--" are left whole.
    if (const int equals = name.indexOf(QLatin1Char('='));
        name.startsWith(QLatin1String("--")) && equals > 0) {
      attached = name.mid(equals + 1);
      name = name.left(equals);
    }
    // Help wins over whatever follows it, but a mistake further left has already ended the parse.
    if (name == QLatin1String("-h") || name == QLatin1String("--help")) {
      return OptionsExit{HelpText(), 0};
    }
    if (name == QLatin1String("--rts")) {
      options.rts = true;
      continue;
    }
    // An option that takes a value needs an entry here as well as a branch below. Without the
    // entry it is refused as unknown; without the branch its value is read and then dropped.
    static const QStringList kWithValue = {
        QStringLiteral("--link"),          QStringLiteral("--com"),     QStringLiteral("--rate"),
        QStringLiteral("--bits"),          QStringLiteral("--parity"),  QStringLiteral("--stop"),
        QStringLiteral("--buffer"),        QStringLiteral("--consume"), QStringLiteral("--out"),
        QStringLiteral("--gap"),           QStringLiteral("--punch"),   QStringLiteral("--leader"),
        QStringLiteral("--start-signal"),  QStringLiteral("--repeat"),  QStringLiteral("--request"),
        QStringLiteral("--request-number")};
    if (!kWithValue.contains(name)) return Mistake(QStringLiteral("unknown option '%1'").arg(name));
    QString value;
    // An attached value counts even when it is empty: "--out=" is refused below and does not take
    // the next argument instead.
    if (attached) {
      value = *attached;
    } else if (i + 1 < arguments.size()) {
      // Moves i past the value so that the loop does not read it as an option. The value is taken
      // whatever it looks like: "--out --rts" names a folder "--rts".
      value = arguments[++i];
    } else {
      return Mistake(QStringLiteral("option '%1' needs a value").arg(name));
    }
    // Fills all three places in one call, so a "%2" typed inside the value stays as typed. "--bits
    // 9" gives "'9' is no value for --bits (7 or 8)".
    const auto bad = [&](const QString& expected) {
      return Mistake(QStringLiteral("'%1' is no value for %2 (%3)").arg(value, name, expected));
    };

    if (name == QLatin1String("--link")) {
      if (value.isEmpty()) return bad(QStringLiteral("a path"));
      options.link = value;
    } else if (name == QLatin1String("--com")) {
      const auto n = WholeNumber(value, 1, 99);
      if (!n) return bad(QStringLiteral("1 to 99"));
      options.comNumber = *n;
    } else if (name == QLatin1String("--rate")) {
      const auto n = WholeNumber(value, 1, 4000000);
      // The number range is only a first filter: 9601 passes it, and RateCodeOf decides whether it
      // is a rate. The message takes its list from the shared table, so it follows changes there.
      if (!n || RateCodeOf(*n) < 0) {
        QStringList rates;
        for (const int rate : kRatesBitsPerSecond) rates << QString::number(rate);
        return bad(rates.join(QStringLiteral(", ")));
      }
      options.bitsPerSecond = *n;
    } else if (name == QLatin1String("--bits")) {
      const auto n = WholeNumber(value, 7, 8);
      if (!n) return bad(QStringLiteral("7 or 8"));
      options.dataBits = *n;
    } else if (name == QLatin1String("--parity")) {
      const QString p = value.toLower();
      if (p == QLatin1String("none") || p == QLatin1String("n")) {
        options.parityCode = 0;
      } else if (p == QLatin1String("even") || p == QLatin1String("e")) {
        options.parityCode = 1;
      } else if (p == QLatin1String("odd") || p == QLatin1String("o")) {
        options.parityCode = 2;
      } else {
        return bad(QStringLiteral("none, even or odd"));
      }
    } else if (name == QLatin1String("--stop")) {
      const auto n = WholeNumber(value, 1, 2);
      if (!n) return bad(QStringLiteral("1 or 2"));
      options.stopBits = *n;
    } else if (name == QLatin1String("--buffer")) {
      const auto n = WholeNumber(value, 16, 1 << 20);
      if (!n) return bad(QStringLiteral("16 to 1048576 bytes"));
      options.bufferBytes = *n;
    } else if (name == QLatin1String("--consume")) {
      // Starts at 1 because 0 in consumePerSecond means half the line's speed.
      const auto n = WholeNumber(value, 1, 1000000);
      if (!n) return bad(QStringLiteral("1 to 1000000 characters a second"));
      options.consumePerSecond = *n;
    } else if (name == QLatin1String("--out")) {
      if (value.isEmpty()) return bad(QStringLiteral("a folder"));
      options.outFolder = value;
    } else if (name == QLatin1String("--gap")) {
      const auto s = Seconds(value, 0.1, 3600);
      if (!s) return bad(QStringLiteral("0.1 to 3600 seconds"));
      options.gapSeconds = *s;
    } else if (name == QLatin1String("--punch")) {
      if (value.isEmpty()) return bad(QStringLiteral("a file"));
      options.punchFile = value;
    } else if (name == QLatin1String("--leader")) {
      // 0 is allowed and punches no NULs. The count applies to each end, so 50 adds 100 bytes to a
      // punch.
      const auto n = WholeNumber(value, 0, 10000);
      if (!n) return bad(QStringLiteral("0 to 10000"));
      options.leaderNuls = *n;
    } else if (name == QLatin1String("--start-signal")) {
      const QString s = value.toLower();
      if (s == QLatin1String("xon")) {
        options.startSignal = StartSignal::kXon;
      } else if (s == QLatin1String("dc2")) {
        options.startSignal = StartSignal::kDc2;
      } else {
        return bad(QStringLiteral("xon or dc2"));
      }
    } else if (name == QLatin1String("--repeat")) {
      // The lower limit keeps 0 free to mean no repeating. The upper one, 86400 s, is 86400000 ms
      // and still fits the int that VirtualControl gives its timer.
      const auto s = Seconds(value, 0.1, 86400);
      if (!s) return bad(QStringLiteral("0.1 to 86400 seconds"));
      options.repeatSeconds = *s;
    } else if (name == QLatin1String("--request")) {
      if (!IsRequestableName(value)) {
        return bad(QStringLiteral("1 to 64 letters, digits, '_', '-' and '.', without '..'"));
      }
      options.requestName = value;
    } else if (name == QLatin1String("--request-number")) {
      // Kept as text, since a number would lose the leading zeros: "0042" has to stay "0042".
      if (!IsRequestNumber(value)) return bad(QStringLiteral("a whole number, 1 to 99999999"));
      options.requestNumber = value;
      numberGiven = true;
    }
  }
  // Empty names are refused above, so an empty field here means the option was not given.
  if (!options.requestName.isEmpty() && !options.punchFile.isEmpty()) {
    return Mistake(QStringLiteral(
        "--request asks the PC for a program and --punch sends one: not both at once"));
  }
  if (numberGiven && options.requestName.isEmpty()) {
    return Mistake(QStringLiteral("--request-number needs --request"));
  }
  // Together with the next check this also keeps --repeat away from --punch: with a start signal
  // it fails here, without one it fails there.
  if (!options.punchFile.isEmpty() && options.startSignal != StartSignal::kNone) {
    return Mistake(QStringLiteral(
        "--start-signal is for a receiving control (Quorva waiting to send); not with --punch"));
  }
  if (options.repeatSeconds > 0 && options.startSignal == StartSignal::kNone) {
    return Mistake(QStringLiteral("--repeat needs --start-signal"));
  }
  // Paths have only been checked for not being empty. Whether the folder or the punch file can be
  // used shows in VirtualControl::Start.
  return options;
}

}  // namespace quorva::vcnc
