/*
 * Replaces characters that would act on a display or hide text with their hexadecimal codes, folds
 * line ends into spaces, and shortens text without splitting a surrogate pair.
 */
#include "record/VisibleText.h"

#include <algorithm>

namespace quorva {

namespace {

bool TurnsDirection(char16_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool Hidden(QChar c) {
  const QChar::Category category = c.category();
  return category == QChar::Other_Control || category == QChar::Separator_Line ||
         category == QChar::Separator_Paragraph || TurnsDirection(c.unicode());
}

QString Escaped(QChar c) {
  const char16_t code = c.unicode();
  return code <= 0xFF ? QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'))
                      : QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
}

}  // namespace

QString VisibleText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (const QChar c : text) {
    if (Hidden(c)) {
      shown += Escaped(c);
    } else {
      shown += c;
    }
  }
  return shown;
}

QString OneLineText(const QString& text) {
  QString line;
  line.reserve(text.size());
  bool lineEnd = false;
  for (const QChar c : text) {
    const bool ends = c == u'\r' || c == u'\n';
    if (!ends) {
      line += c;
    } else if (!lineEnd) {
      line += u' ';
    }
    lineEnd = ends;
  }
  // Line ends are folded first; this call would otherwise write them out as \x0d and \x0a.
  return VisibleText(line);
}

QString CutToWidth(const QString& text, qsizetype width) {
  if (text.size() <= width) return text;
  qsizetype kept = std::max<qsizetype>(width - 1, 0);
  // With width 5, four units fit beside the ellipsis; if the fourth is the first half of a
  // surrogate pair, three are kept.
  if (kept > 0 && text.at(kept - 1).isHighSurrogate()) --kept;
  return text.left(kept) + QChar(0x2026);
}

}  // namespace quorva
