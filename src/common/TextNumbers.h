#pragma once

#include <QString>

namespace quorva {

// The number written at the start of a settings text: leading spaces skipped, an optional sign,
// digits with an optional fraction and exponent. 0 when the text does not begin with a number.
double LeadingNumber(const QString& text);

// Nearest integer, a half going to the even neighbour; the nearest end of the range for a value
// beyond it, 0 for one that is not a number.
long long RoundHalfEven(double value);

// Plain decimal: no sign for positive values, no leading zeros, no exponent, and a fractional
// part only when there is one.
QString FormatNumber(double value);

// True when the text as a whole is a number (spaces around it allowed).
bool IsNumber(const QString& text);

}  // namespace quorva
