/*
 * Turns program text into blocks and bytes for the line, and delay settings into milliseconds.
 * FindBlock cuts the text, BlockBytes encodes one cut and OkumaBlock filters the result;
 * BlockLoopBytes runs them in that order only to count. No state is kept, so the caller carries
 * the position.
 */
#include "transmit/BlockRules.h"

#include <algorithm>

#include "common/TextNumbers.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

constexpr char kDc2 = 18;
constexpr char kDc4 = 20;

bool IsLineEnd(QChar c) {
  return c == u'\r' || c == u'\n';
}

}  // namespace

int BlockDelayMs(const QString& blockDelay) {
  if (blockDelay == u"Fast") return -1;
  // "9" gives 9 * 20 = 180 ms. The limit is applied before the cast, so a larger number cannot
  // overflow int.
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * kBlockDelayMsPerStep);
  return ms < 0 ? -1 : static_cast<int>(std::min<long long>(ms, kLongestBlockDelayMs));
}

int PadDelayMs(const QString& blockDelay) {
  const long long ms = RoundHalfEven(LeadingNumber(blockDelay) * kPadDelayMsPerStep);
  return static_cast<int>(std::clamp<long long>(ms, 0, kLongestPadDelayMs));
}

Block FindBlock(const QString& text, qsizetype from) {
  const qsizetype length = text.size();
  // A position past the text reads as a space, so a run of line ends at the very end is found.
  bool seen = false;
  for (qsizetype k = from; k <= length; ++k) {
    const QChar c = k < length ? text[k] : QChar(u' ');
    if (IsLineEnd(c)) {
      seen = true;
    } else if (seen) {
      // For "A\r\nB" from 0, the B at 3 ends the run: length 3, last 2.
      return Block{from, k - from, k - 1, false};
    }
  }
  return Block{from, std::max<qsizetype>(0, length - from), from, true};
}

QByteArray BlockBytes(QString block, const QByteArray& blockEnd, bool blockSpace) {
  if (const qsizetype lf = block.indexOf(u'\n'); lf >= 0) block.truncate(lf);
  if (const qsizetype cr = block.indexOf(u'\r'); cr >= 0) block.truncate(cr);
  QByteArray bytes;
  bytes.reserve(block.size() + blockEnd.size() + kBlockSpaceNuls);
  for (const QChar c : block) bytes += static_cast<char>(ByteOf(c));
  bytes += blockEnd;
  if (blockSpace) bytes += QByteArray(kBlockSpaceNuls, '\0');
  return bytes;
}

QByteArray OkumaBlock(QByteArray bytes) {
  bytes.removeIf([](char c) { return c == 0 || c == kDc2 || c == kDc4; });
  // Padding follows the filter, which would otherwise strip these NULs again.
  bytes.replace("%", QByteArray("%") + QByteArray(kOkumaPaddingNuls, '\0'));
  return bytes;
}

qint64 BlockLoopBytes(const QString& text, const QByteArray& blockEnd, bool blockSpace,
                      bool okuma) {
  qint64 bytes = 0;
  // The <= gives a text ending in a line end its final empty pass: "A\r\n" with a one-byte block
  // end and no block space counts 2 + 1 = 3.
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const Block block = FindBlock(text, i);
    if (!block.isLast) i = block.last;
    QByteArray onLine = BlockBytes(text.mid(block.start, block.length), blockEnd, blockSpace);
    if (okuma) onLine = OkumaBlock(std::move(onLine));
    bytes += onLine.size();
    if (block.isLast) break;
  }
  return bytes;
}

}  // namespace quorva
