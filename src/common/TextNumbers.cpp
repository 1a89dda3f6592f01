#include "common/TextNumbers.h"

#include <algorithm>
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
  return std::isfinite(value) ? value : 0.0;
}

bool IsNumber(const QString& text) {
  const qsizetype start = SkipSpaces(text, 0);
  const qsizetype length = NumberLength(text, start);
  return length > 0 && SkipSpaces(text, start + length) == text.size();
}

long long RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // A hand-edited setting can hold any number: one beyond the range takes the nearest end, since
  // converting it as it stands is undefined. 2^63 is exact as a double, the largest long long
  // is not.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<long long>::max();
  if (value < -kLimit) return std::numeric_limits<long long>::min();
  return static_cast<long long>(std::nearbyint(value));  // the default rounding mode: to even
}

int ToInt32(long long value) {
  constexpr long long low = std::numeric_limits<int>::min();
  constexpr long long high = std::numeric_limits<int>::max();
  return static_cast<int>(std::clamp(value, low, high));
}

int TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int>::max())) {
    return std::numeric_limits<int>::max();
  }
  if (value <= static_cast<double>(std::numeric_limits<int>::min())) {
    return std::numeric_limits<int>::min();
  }
  return static_cast<int>(value);
}

QString FormatNumber(double value) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
    return QString::number(static_cast<long long>(value));
  }
  QString text = QString::number(value, 'f', 6);
  while (text.endsWith(u'0')) text.chop(1);
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

}  // namespace quorva
