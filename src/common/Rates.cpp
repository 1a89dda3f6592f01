/*
 * Converts between rate codes, bit/s and texts; the other lookups all go through BitsPerSecond, so
 * its range check is the only guard on the table index.
 */
#include "common/Rates.h"

namespace quorva {

int BitsPerSecond(int rateCode) {
  if (rateCode < 0 || rateCode >= kRateCodeCount) return 0;
  return kRatesBitsPerSecond[static_cast<std::size_t>(rateCode)];
}

int RateCodeOf(int bitsPerSecond) {
  for (int code = 0; code < kRateCodeCount; ++code) {
    if (BitsPerSecond(code) == bitsPerSecond) return code;
  }
  return -1;
}

QString RateText(int rateCode) {
  const int bitsPerSecond = BitsPerSecond(rateCode);
  return bitsPerSecond > 0 ? QString::number(bitsPerSecond) : QString();
}

QStringList RateTexts() {
  QStringList texts;
  for (int code = 0; code < kRateCodeCount; ++code) texts << RateText(code);
  return texts;
}

int RateCodeOfText(const QString& text) {
  // Texts are compared as RateText writes them, not parsed, so " 9600" and an empty text give -1.
  for (int code = 0; code < kRateCodeCount; ++code) {
    if (RateText(code) == text) return code;
  }
  return -1;
}

}  // namespace quorva
