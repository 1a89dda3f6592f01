#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace quorva::vcnc {

enum class StartSignal { kNone, kXon, kDc2 };

// What the virtual control is told on its command line.
struct VcncOptions {
  QString link;       // a symlink to the pseudo-terminal, made at start and removed at the end
  int comNumber = 1;  // the COM number of the line it prints (QUORVA_COM1=...)
  int bitsPerSecond = 9600;
  int dataBits = 8;
  int parityCode = 0;  // 0 none, 1 even, 2 odd
  int stopBits = 1;
  int bufferBytes = 256;
  int consumePerSecond = 0;  // characters the machine uses a second; 0: half the line's
  bool rts = false;          // holds the PC as RTS/CTS does, never by Xon/Xoff
  QString outFolder = QStringLiteral(".");
  double gapSeconds = 2.0;  // this long without a byte ends a received program
  QString punchFile;
  int leaderNuls = 50;
  StartSignal startSignal = StartSignal::kNone;
  double repeatSeconds = 0;  // 0: the start signal goes only on a key
  QString requestName;       // asks the PC for this program once the port is opened
  QString requestNumber = QStringLiteral("9999");  // the request's O-number, digits as typed
};

// The options, or the text to print and the exit code (help: 0, a mistake: 2).
struct OptionsExit {
  QString text;
  int code = 0;
};
std::variant<VcncOptions, OptionsExit> ParseOptions(const QStringList& arguments);

// The text of --help.
QString HelpText();

// The bits one character takes on the line: start, data, parity, stop.
int FrameBits(const VcncOptions& options);

// Characters a second: what the line carries, and what the machine uses of them.
double LineCharactersPerSecond(const VcncOptions& options);
double ConsumedPerSecond(const VcncOptions& options);

}  // namespace quorva::vcnc
