#pragma once

#include <QString>

namespace quorva {

// The number written at the start of a settings text: leading spaces skipped, an optional sign,
// digits with an optional fraction and exponent. 0 when the text does not begin with a number.
double LeadingNumber(const QString& text);

// Nearest integer, a half going to the even neighbour. A value beyond the range of long long
// (infinities included) gives the nearest end of it; NaN gives 0.
long long RoundHalfEven(double value);

// The value within the range of int: one beyond it gives the nearest end.
int ToInt32(long long value);

// The whole part of the value (towards zero), within the range of int; NaN gives 0.
int TruncateToInt32(double value);

// Plain decimal: no sign for positive values, no leading zeros, no exponent, and a fractional
// part only when there is one.
QString FormatNumber(double value);

// True when the text as a whole is a number (spaces around it allowed).
bool IsNumber(const QString& text);

}  // namespace quorva
