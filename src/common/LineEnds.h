#pragma once

#include <QString>
#include <vector>

namespace quorva {

// The three line ends of program text: a machine's program may use any, and keeps the ones it has.
enum class LineEnd { CrLf, Lf, Cr };

// Program text split at its line ends: the lines joined by LF, as a text widget takes them, and
// the line end that stood at each break, in order.
struct SplitText {
  QString lines;
  std::vector<LineEnd> ends;
};

SplitText SplitAtLineEnds(const QString& text);

// The characters of a line end.
QString LineEndText(LineEnd end);

}  // namespace quorva
