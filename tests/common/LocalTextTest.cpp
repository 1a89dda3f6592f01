/*
 * Holds DecodeLocalText and EncodeLocalText to a lossless round trip. The first test decodes valid
 * and malformed UTF-8, compares the result with text built by hand, then encodes it and expects
 * the input bytes back. The second encodes text holding surrogates that stand for no byte and
 * expects std::nullopt. The helpers build the expected text without calling the decoder, so its
 * errors can't hide there.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/LocalText.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The size is passed because a QByteArray made from a bare literal ends at the first NUL: "A\0B"
// would shrink to "A".
QByteArray Bytes(const char* text, qsizetype size) {
  return QByteArray(text, size);
}

// Bytes carried through as the lone surrogates U+DC00 + byte.
QString Carried(std::initializer_list<int> bytes) {
  QString text;
  // Byte 0xD6, for example, becomes U+DCD6.
  for (const int b : bytes) text += QChar(0xDC00 + b);
  return text;
}

// Exactly these UTF-16 units; a leading U+FEFF stays.
QString Text(const char16_t* text) {
  return QStringView(text).toString();
}

// The system's encoding is UTF-8 here, as on every Linux Qt 6 runs on.
TEST(LocalText, ValidSequencesBecomeCharactersAndEveryOtherByteIsCarriedThrough) {
  const struct {
    const char* name;
    QByteArray bytes;
    QString text;
  } cases[] = {
      {"ASCII and NUL", Bytes("A\0B", 3), Text(u"A") + QChar(0) + Text(u"B")},
      {"two-byte character", "DREH\xC3\x96L", Text(u"DREH\u00D6L")},
      {"four-byte character", "\xF0\x9F\x94\xA7", Text(u"\U0001F527")},
      {"a real replacement character", "\xEF\xBF\xBD", Text(u"\uFFFD")},
      {"a byte-order mark is a character", "\xEF\xBB\xBF[", Text(u"\uFEFF[")},
      {"Latin-1 byte", "DREH\xD6L", Text(u"DREH") + Carried({0xD6}) + Text(u"L")},
      {"lone continuation bytes", "\x80\xBF", Carried({0x80, 0xBF})},
      {"bytes never valid", "\xFE\xFF\xC0\xC1\xF5", Carried({0xFE, 0xFF, 0xC0, 0xC1, 0xF5})},
      {"overlong slash", "\xC0\xAF", Carried({0xC0, 0xAF})},
      {"overlong NUL of three bytes", "\xE0\x80\x80", Carried({0xE0, 0x80, 0x80})},
      {"encoded surrogate", "\xED\xA0\x80", Carried({0xED, 0xA0, 0x80})},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", Carried({0xF4, 0x90, 0x80, 0x80})},
      {"truncated before ASCII", "\xE2\x82X", Carried({0xE2, 0x82}) + Text(u"X")},
      {"truncated at the end", "X\xF0\x9F\x94", Text(u"X") + Carried({0xF0, 0x9F, 0x94})},
      {"lead byte before a line end", "\xC3\r\n", Carried({0xC3}) + Text(u"\r\n")},
      {"valid after invalid", "\xFF\xC3\x96", Carried({0xFF}) + Text(u"\u00D6")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString decoded = DecodeLocalText(c.bytes);
    EXPECT_EQ(decoded, c.text);
    // Comparing the text alone would miss an encoder that writes a carried byte as a three-byte
    // sequence.
    EXPECT_EQ(EncodeLocalText(decoded), std::optional<QByteArray>(c.bytes)) << "byte for byte";
  }
}

// Carried bytes are 0x80 to 0xFF, so only U+DC80 to U+DCFF can stand for one; U+DC7F and U+DD00
// lie just outside.
TEST(LocalText, TextTheEncodingCannotCarryIsRefusedNotReplaced) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"lone high surrogate", Text(u"A") + QChar(0xD800)},
      {"lone low surrogate that carries no byte", Text(u"A") + QChar(0xDC7F)},
      {"low surrogate beyond the carried bytes", QString(QChar(0xDD00))},
      {"surrogates the wrong way round", QString(QChar(0xDE00)) + QChar(0xD83D)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeLocalText(c.text), std::nullopt) << c.name;
  }
  // A high surrogate followed by a low one is an ordinary character, so it must still encode.
  EXPECT_EQ(EncodeLocalText(Text(u"\u00D6\U0001F527")), QByteArray("\xC3\x96\xF0\x9F\x94\xA7"));
}

}  // namespace
}  // namespace quorva
