#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace quorva {

// Text files in the system's own 8-bit encoding (UTF-8 on Linux) that must come back byte for
// byte when read and written again, whatever a hand edit put into them.
//
// Every sequence the system's codec reads as a character, and writes back as the same bytes,
// becomes that character. Any other byte (0x80 to 0xFF) is carried through as the lone surrogate
// U+DC00 + byte, which no valid text holds, and is written back as that byte.

// The text of bytes; every byte is kept, either as a character or carried through.
QString DecodeLocalText(QByteArrayView bytes);

// The bytes of text; nothing when it holds a character the encoding cannot carry (a lone
// surrogate that carries no byte, or one the codec would only approximate).
std::optional<QByteArray> EncodeLocalText(QStringView text);

}  // namespace quorva
