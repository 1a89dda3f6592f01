/*
 * Overloads that GoogleTest picks up to print Qt values in failed assertions; texts and lists go
 * through the byte array version.
 */
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <ostream>

// Readable failure messages for Qt's strings: control characters shown escaped.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) {
  *os << '"';
  for (const char c : bytes) {
    // As unsigned char a byte from 128 up is not negative and indexes digits correctly: 0xE9 gives
    // digits 14 and 9, printed \xE9.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\r') {
      *os << "\\r";
    } else if (b == '\n') {
      *os << "\\n";
    } else if (b < 32 || b >= 127) {
      static const char* digits = "0123456789ABCDEF";
      *os << "\\x" << digits[b >> 4] << digits[b & 15];
    } else {
      *os << c;
    }
  }
  *os << '"';
}

inline void PrintTo(const QString& text, std::ostream* os) {
  PrintTo(text.toLatin1(), os);
}

inline void PrintTo(const QStringList& list, std::ostream* os) {
  *os << '[';
  // The space follows the last entry too.
  for (const QString& s : list) {
    PrintTo(s, os);
    *os << ' ';
  }
  *os << ']';
}

inline void PrintTo(const QRect& rect, std::ostream* os) {
  *os << rect.width() << 'x' << rect.height() << '+' << rect.x() << '+' << rect.y();
}
