#pragma once

// What a control punches on a served line, and whether it is a request: one table that the rule
// and the line itself are both run on. A real program is saved and nothing goes back to the
// control; a request is answered.

#include <QByteArray>
#include <QString>
#include <optional>
#include <ostream>
#include <vector>

#include "serve/RequestRule.h"

namespace quorva::testing_support {

struct RequestCase {
  const char* name;
  QByteArray program;
  std::optional<ProgramRequest::Kind> kind;  // nothing: a real program
  QString wanted;                           // the name asked for
};

inline void PrintTo(const RequestCase& c, std::ostream* out) {
  *out << c.name;
}

// Lines of moves after a request's head: a real program numbered as a request.
inline QByteArray WithMoves(int count) {
  QByteArray text = "%\nO9999\n(PRG=1234)\n";
  for (int n = 3; n < count - 1; ++n) text += "N" + QByteArray::number(n * 10) + " G1 X1\n";
  return text + "%\n";
}

// Read with request number 9999, drip-feed number 9998 and the extension "NC".
inline std::vector<RequestCase> RequestCases() {
  using Kind = ProgramRequest::Kind;
  return {
      {"PrgNamed", "%\nO9999\n(PRG=1234)\nM30\n%\n", Kind::kSend, "1234"},
      {"NumberAlone", "%\r\nO9999\r\n(1234)\r\nM30\r\n%\r\n", Kind::kSend, "1234"},
      {"ONumberOnTheNumbersBlock", "%\nO9999 (O1234)\n%\n", Kind::kSend, "1234"},
      {"IsoColon", "%\n:9999\n(PRG = FLANGE_2.A)\n%\n", Kind::kSend, "FLANGE_2.A"},
      {"DripFeed", "%\nO9998\n(PRG=BIG1)\nM30\n%\n", Kind::kDripFeed, "BIG1"},
      {"WithTheExtension", "%\nO9999\n(PRG=1234.NC)\nM30\n%\n", Kind::kSend, "1234"},
      {"WithTheExtensionInAnyCase", "%\nO9999\n(PRG=O1234.nc)\nM02\n%\n", Kind::kSend, "1234"},
      {"AnotherExtensionStays", "%\nO9999\n(PRG=PART.TXT)\nM30\n%\n", Kind::kSend, "PART.TXT"},
      {"NumberedEnd", "%\nO9999\n(PRG=1234)\nN10 M99\n%\n", Kind::kSend, "1234"},
      {"MoreComments", "%\nO9998\n(PRG=1234)\n(FROM=N500)\n(SETTER JO)\nM30\n%\n",
       Kind::kDripFeed, "1234"},
      {"BlockEndsShownAsSemicolons", "O9999 (PRG=1234);\nM30;\n", Kind::kSend, "1234"},
      // Real programs that carry a request's number are never answered.
      {"MoveWithANumberComment", "%\nO9999\nG90 G54\nG0 X0 Y0 (1234)\nM30\n%\n", std::nullopt,
       {}},
      {"NamedProgramWithCuts",
       "%\nO9999 (FACE)\nG90 G54 G0 X0 Y0\nS1200 M3\nG1 Z-1. F200\nX50.\nM30\n%\n", std::nullopt,
       {}},
      {"ToolChangeComment", "%\nO9999\nN20 T1 M6 (T1)\nN30 M30\n%\n", std::nullopt, {}},
      {"PunchAll",
       "%\nO9999 (2)\nG0 X1\nM30\nO5001 (BRACKET OP2)\nG90 G0 X0 Y0\nG1 X2 F100\nM30\n%\n",
       std::nullopt, {}},
      {"NumberedBlockWithAnAddress", "%\nO9999\n(PRG=1234)\nN10 X0\nM30\n%\n", std::nullopt, {}},
      {"SpindleOnly", "%\nO9999\n(PRG=1234)\nS500\nM30\n%\n", std::nullopt, {}},
      {"TwentyLinesOfMoves", WithMoves(20), std::nullopt, {}},
      {"FiveHundredLines", WithMoves(500), std::nullopt, {}},
      {"NameTooLate", "%\nO9999\nM30\n(PRG=1234)\n%\n", std::nullopt, {}},
      {"NoComment", "%\nO9999\nM30\n%\n", std::nullopt, {}},
      {"AnotherNumber", "%\nO1000\n(PRG=1234)\n%\n", std::nullopt, {}},
      {"NoNumber", "%\n(PRG=1234)\n%\n", std::nullopt, {}},
      {"CommentBeforeTheNumber", "%\n(PRG=1234)\nO9999\nM30\n%\n", std::nullopt, {}},
      {"Slash", "%\nO9999\n(PRG=../etc/passwd)\n%\n", std::nullopt, {}},
      {"DotDot", "%\nO9999\n(PRG=..)\n%\n", std::nullopt, {}},
      {"Space", "%\nO9999\n(PRG=A B)\n%\n", std::nullopt, {}},
      {"EmptyComment", "%\nO9999\n()\n%\n", std::nullopt, {}},
      {"UnclosedComment", "%\nO9999\n(PRG=1234\nM30\n%\n", std::nullopt, {}},
  };
}

}  // namespace quorva::testing_support
