#include "common/LocalText.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace quorva {

namespace {

constexpr char16_t kCarriedByteBase = 0xDC00;
constexpr char16_t kFirstCarriedByte = 0xDC80;
constexpr char16_t kLastCarriedByte = 0xDCFF;
// The longest character of any system encoding (UTF-8, GB18030).
constexpr qsizetype kLongestSequence = 4;

constexpr auto kFlags = QStringConverter::Flag::Stateless;

bool IsOneCodePoint(const QString& text) {
  if (text.size() == 1) return !text[0].isSurrogate();
  return text.size() == 2 && text[0].isHighSurrogate() && text[1].isLowSurrogate();
}

// The character exactly these bytes stand for, if the codec reads them as one and writes that
// one back as the same bytes; a byte-order mark is a character like any other.
std::optional<QString> OneCharacter(QByteArrayView bytes) {
  QStringDecoder decoder(QStringConverter::System,
                         kFlags | QStringConverter::Flag::ConvertInitialBom);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError() || !IsOneCodePoint(text)) return std::nullopt;
  QStringEncoder encoder(QStringConverter::System, kFlags);
  const QByteArray back = encoder.encode(text);
  if (encoder.hasError() || back != bytes) return std::nullopt;
  return text;
}

}  // namespace

QString DecodeLocalText(QByteArrayView bytes) {
  QString text;
  text.reserve(bytes.size());
  qsizetype at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      text += QChar(byte);
      ++at;
      continue;
    }
    // No character of a system encoding begins with a shorter one, so the first length that
    // reads as a character is the one.
    qsizetype length = 1;
    std::optional<QString> character;
    for (; length <= kLongestSequence && at + length <= bytes.size(); ++length) {
      character = OneCharacter(bytes.sliced(at, length));
      if (character) break;
    }
    if (character) {
      text += *character;
      at += length;
    } else {
      text += QChar(static_cast<char16_t>(kCarriedByteBase + byte));
      ++at;
    }
  }
  return text;
}

std::optional<QByteArray> EncodeLocalText(QStringView text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  qsizetype at = 0;
  while (at < text.size()) {
    const char16_t unit = text[at].unicode();
    if (unit < 0x80) {
      bytes += static_cast<char>(unit);
      ++at;
      continue;
    }
    if (unit >= kFirstCarriedByte && unit <= kLastCarriedByte) {
      bytes += static_cast<char>(unit - kCarriedByteBase);
      ++at;
      continue;
    }
    const bool pair =
        QChar::isHighSurrogate(unit) && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    const QStringView character = text.sliced(at, pair ? 2 : 1);
    if (!pair && QChar::isSurrogate(unit)) return std::nullopt;
    QStringEncoder encoder(QStringConverter::System, kFlags);
    const QByteArray piece = encoder.encode(character);
    // A codec that writes a stand-in ("?", or its best fit) would read back as another text.
    if (encoder.hasError() || OneCharacter(piece) != character.toString()) return std::nullopt;
    bytes += piece;
    at += character.size();
  }
  return bytes;
}

}  // namespace quorva
