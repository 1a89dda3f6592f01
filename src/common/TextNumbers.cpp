/*
 * Reads decimal numbers from text, rounds them and writes them as text. LeadingNumber and IsNumber
 * share one scanner, NumberLength, so they agree on what a number is: the first ignores whatever
 * follows it, the second allows only spaces and tabs there. LeadingNumber gives 0 for text without
 * a number, which IsNumber can tell from a real 0.
 */
#include "common/TextNumbers.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace quorva {

namespace {

// Length of the number at position pos of s, 0 when none starts there.
qsizetype NumberLength(const QString& s, qsizetype pos) {
  qsizetype i = pos;
  const auto digitAt = [&](qsizetype k) {
    return k < s.size() && s[k].isDigit() && s[k].unicode() < 128;
  };
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
  qsizetype digits = 0;
  while (digitAt(i)) ++i, ++digits;
  if (i < s.size() && s[i] == u'.') {
    ++i;
    while (digitAt(i)) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
    // An exponent counts only when a digit follows: "12e+" has length 2, and the rest is trailing
    // text.
    qsizetype k = i + 1;
    if (k < s.size() && (s[k] == u'+' || s[k] == u'-')) ++k;
    if (digitAt(k)) {
      while (digitAt(k)) ++k;
      i = k;
    }
  }
  return i - pos;
}

qsizetype SkipSpaces(const QString& s, qsizetype pos) {
  while (pos < s.size() && (s[pos] == u' ' || s[pos] == u'\t')) ++pos;
  return pos;
}

}  // namespace

double LeadingNumber(const QString& text) {
  const qsizetype start = SkipSpaces(text, 0);
  const qsizetype length = NumberLength(text, start);
  if (length == 0) return 0.0;
  const std::string digits = text.mid(start, length).toStdString();
  const double value = std::strtod(digits.c_str(), nullptr);
  // "1e999" passes the scan but overflows to infinity in strtod, so it reads as 0.
  return std::isfinite(value) ? value : 0.0;
}

bool IsNumber(const QString& text) {
  const qsizetype start = SkipSpaces(text, 0);
  const qsizetype length = NumberLength(text, start);
  return length > 0 && SkipSpaces(text, start + length) == text.size();
}

long long RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::nearbyint(value);  // the default rounding mode: to even
  // A hand-edited setting may hold any number: beyond the range it saturates.
  constexpr double kTwoToThe63 = 9223372036854775808.0;
  // 2^63 itself is one too large for long long, hence >= here; -2^63 fits, hence < below.
  if (rounded >= kTwoToThe63) return std::numeric_limits<long long>::max();
  if (rounded < -kTwoToThe63) return std::numeric_limits<long long>::min();
  return static_cast<long long>(rounded);
}

QString FormatNumber(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    return QString::number(static_cast<long long>(value));
  }
  // 2.5 becomes "2.500000", then "2.5". The point stops the chopping before it reaches zeros of
  // the whole part, and 0.0000001 ends as "0".
  QString text = QString::number(value, 'f', 6);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace quorva
