#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace quorva {

// The data rates the program knows, in the order of their rate codes: code 0 is 150 bit/s, code
// 10 is 115200. The serial component's codes, the port configuration, the port scan's labels and
// the setup dialog's list all come from this one table.
inline constexpr std::array<int, 11> kRatesBitsPerSecond = {150,  300,   600,   1200,  2400, 4800,
                                                            9600, 19200, 38400, 57600, 115200};
inline constexpr int kRateCodeCount = static_cast<int>(kRatesBitsPerSecond.size());

// Bits per second of a rate code; 0 for a code that has none.
int BitsPerSecond(int rateCode);

// The rate code of a rate in bit/s, -1 for a rate that has none.
int RateCodeOf(int bitsPerSecond);

// A rate as a setting holds it and the setup dialog lists it ("9600"); empty for no such code.
QString RateText(int rateCode);
// Every rate text, in code order.
QStringList RateTexts();
// The rate code of a setting's text, compared exactly ("09600" is no rate); -1 for none.
int RateCodeOfText(const QString& text);

}  // namespace quorva
