/*
 * Builds the short program that asks for another by name, and tests the name and number that go
 * into it. RequestProgram writes both as given, so the tests belong ahead of it.
 */
#include "vcnc/ProgramRequest.h"

#include <algorithm>

namespace quorva::vcnc {

namespace {

constexpr qsizetype kLongestName = 64;
constexpr qsizetype kMostDigits = 8;

bool IsAsciiDigit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsNameCharacter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || IsAsciiDigit(c) || u == u'_' ||
         u == u'-' || u == u'.';
}

}  // namespace

bool IsRequestableName(const QString& name) {
  if (name.isEmpty() || name.size() > kLongestName) return false;
  if (!std::all_of(name.begin(), name.end(), IsNameCharacter)) return false;
  // Two dots in a row are refused anywhere, even in "A..B".
  return name != QLatin1String(".") && !name.contains(QLatin1String(".."));
}

bool IsRequestNumber(const QString& number) {
  if (number.isEmpty() || number.size() > kMostDigits) return false;
  if (!std::all_of(number.begin(), number.end(), IsAsciiDigit)) return false;
  // At least one digit must differ from zero: "0010" passes, "0000" does not.
  return std::any_of(number.begin(), number.end(), [](QChar c) { return c != QLatin1Char('0'); });
}

QByteArray RequestProgram(const QString& name, const QString& number) {
  // Names that pass IsRequestableName hold no bracket, so they cannot end the comment early.
  return "%\nO" + number.toLatin1() + "\n(PRG=" + name.toLatin1() + ")\nM30\n%\n";
}

}  // namespace quorva::vcnc
