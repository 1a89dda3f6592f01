/*
 * Turns CR LF, a lone CR and a lone LF each into one LF in a single pass, recording in ends which
 * one stood there, so ends has exactly one entry per LF in lines.
 */
#include "common/LineEnds.h"

namespace quorva {

SplitText SplitAtLineEnds(const QString& text) {
  SplitText split;
  split.lines.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      // An LF right after a CR belongs to the same break: "a\r\n\rb" gives "a\n\nb" with the ends
      // CrLf, Cr.
      const bool pair = i + 1 < n && text[i + 1] == u'\n';
      split.ends.push_back(pair ? LineEnd::CrLf : LineEnd::Cr);
      split.lines += u'\n';
      if (pair) ++i;
    } else if (c == u'\n') {
      split.ends.push_back(LineEnd::Lf);
      split.lines += u'\n';
    } else {
      split.lines += c;
    }
  }
  return split;
}

QString LineEndText(LineEnd end) {
  switch (end) {
    case LineEnd::Lf:
      return QStringLiteral("\n");
    case LineEnd::Cr:
      return QStringLiteral("\r");
    case LineEnd::CrLf:
      break;
  }
  return QStringLiteral("\r\n");
}

}  // namespace quorva
