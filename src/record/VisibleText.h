#pragma once

#include <QString>

namespace quorva {

// A text from the transfer log as a terminal or a table may show it: control characters (ESC,
// BEL, NUL, DEL, the C1 range), line and paragraph separators and the marks that turn the
// direction of text are written out as \x1b or \u202e, so that none acts on a terminal or hides
// what follows it. Backslashes stay as they are: paths on Windows are full of them.
QString VisibleText(const QString& text);

// The same on one line: every run of line ends (CR, LF) is one space.
QString OneLineText(const QString& text);

// At most width characters: a longer text is cut and ends in an ellipsis.
QString CutToWidth(const QString& text, qsizetype width);

}  // namespace quorva
