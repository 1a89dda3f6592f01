#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quorva {

// What the transmit buffer holds in place of a program too large to keep in memory: the senders
// then read the file from disk. Its first five characters are the mark they look for.
extern const QString kSpoolHeader;

// A buffer that begins with the spool header.
bool IsSpoolBuffer(const QString& text);

// A buffer that holds the hex listing of binary data: its first and fourth characters are Tabs.
bool IsHexListing(const QString& text);

// Appends the hex listing of bytes to listing: two upper-case hex digits per byte followed by a
// Tab, or by LF and Tab after every eighth byte of the file. bytesDone counts the file's bytes
// listed so far and carries the group of eight across pieces. Callers that append many small
// pieces reserve the room once: the listing is three to four characters a byte.
void AppendHexListing(QString& listing, const QByteArray& bytes, qint64& bytesDone);

// The text with its leading and trailing spaces removed (Tabs and line ends stay).
QString TrimSpaces(const QString& text);

// A character of program text that no byte of the line can carry (typed or pasted into a buffer:
// a dash, a quote, a euro sign), with the line it stands on, counted from 1 as the buffer shows
// its lines (CR LF, a lone CR and a lone LF each end one).
struct UnsendableCharacter {
  int line = 0;
  char32_t codePoint = 0;
};
std::optional<UnsendableCharacter> FirstUnsendableCharacter(const QString& text);

// A character of program text as the byte that goes onto the line: its code in the 8-bit set, or
// "?" for a character that has no such code (typed into a buffer).
int ByteOf(QChar c);

}  // namespace quorva
