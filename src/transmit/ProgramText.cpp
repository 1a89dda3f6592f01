/*
 * Marks, recognises and prepares the text of the transmit buffer. What a buffer holds is told from
 * its first few characters alone, so the tests here must keep matching what the loader writes
 * there.
 */
#include "transmit/ProgramText.h"

namespace quorva {

const QString kSpoolHeader =
    QStringLiteral("(Spool data from disk)\r\n(Click HERE for information)\r\n") +
    QString(34, u'-') + QStringLiteral("\r\n");

bool IsSpoolBuffer(const QString& text) {
  return text.startsWith(u"(Spoo");
}

bool IsHexListing(const QString& text) {
  return text.size() >= 4 && text[0] == u'\t' && text[3] == u'\t';
}

void AppendHexListing(QString& listing, const QByteArray& bytes, qint64& bytesDone) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (const char c : bytes) {
    // Unsigned, because a negative char would index outside kDigits.
    const auto b = static_cast<unsigned char>(c);
    listing += QChar(kDigits[b >> 4]);
    listing += QChar(kDigits[b & 0x0F]);
    ++bytesDone;
    if (bytesDone % 8 == 0) listing += u'\n';
    listing += u'\t';
  }
}

QString TrimSpaces(const QString& text) {
  // For a text of spaces alone, start runs up to end and the result is empty.
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && text[start] == u' ') ++start;
  while (end > start && text[end - 1] == u' ') --end;
  return text.mid(start, end - start);
}

int ByteOf(QChar c) {
  return c.unicode() < 256 ? c.unicode() : '?';
}

}  // namespace quorva

namespace quorva {

std::optional<UnsendableCharacter> FirstUnsendableCharacter(const QString& text) {
  int line = 1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    // The CR of a CR LF is passed over and its LF counts, so the pair ends one line and not two.
    if (c == u'\n' || (c == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
      ++line;
    } else if (c.unicode() > 0xFF) {
      char32_t codePoint = c.unicode();
      // A surrogate pair is reported as the one character it forms; a lone half is reported with
      // its own code.
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        codePoint = QChar::surrogateToUcs4(c, text[i + 1]);
      }
      return UnsendableCharacter{line, codePoint};
    }
  }
  return std::nullopt;
}

}  // namespace quorva
