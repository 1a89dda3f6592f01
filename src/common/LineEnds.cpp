#include "common/LineEnds.h"

namespace quorva {

namespace {
constexpr char16_t kLineSeparator = kDisplayedLoneLf;
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kCarriageReturnSymbol = kDisplayedLoneCr;
}  // namespace

QString ToDisplayText(const QString& text) {
  QString display;
  display.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') {
        display += u'\n';
        ++i;
      } else {
        display += QChar(kCarriageReturnSymbol);
      }
    } else if (c == u'\n') {
      display += QChar(kLineSeparator);
    } else {
      display += c;
    }
  }
  return display;
}

QString FromDisplayText(const QString& display) {
  QString text;
  text.reserve(display.size() + display.size() / 16);
  for (const QChar c : display) {
    switch (c.unicode()) {
      case u'\n':
      case kParagraphSeparator:
        text += u"\r\n";
        break;
      case kLineSeparator:
        text += u'\n';
        break;
      case kCarriageReturnSymbol:
        text += u'\r';
        break;
      default:
        text += c;
    }
  }
  return text;
}

}  // namespace quorva
