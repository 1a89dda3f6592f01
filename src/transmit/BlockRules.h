#pragma once

#include <QByteArray>
#include <QString>

namespace quorva {

// How the block transmitter cuts a program into blocks and what each block becomes on the line.
// Pure functions of their input: the sender's loop calls them.

// Block space: NULs after the block end.
inline constexpr int kBlockSpaceNuls = 2;
// NULs that pad every "%" of an OKUMA block, and that lead and trail an OKUMA program.
inline constexpr int kOkumaPaddingNuls = 20;
// Line feeds that end a PULLMAX program.
inline constexpr int kPullmaxTrailerLineFeeds = 4;
// The block delay and the pad delay per step of the machine's block delay setting ("0" to "9").
inline constexpr int kBlockDelayMsPerStep = 20;
inline constexpr int kPadDelayMsPerStep = 10;
// What the setup dialog's slowest block delay, "9", gives. Both delays hold the window without
// yielding, so Stop cannot cut them short: a hand-edited MCBLKTIC must not stretch them further.
inline constexpr int kLongestBlockDelayMs = 180;
inline constexpr int kLongestPadDelayMs = 90;
// NULs before and after the program in every NC mode but OKUMA.
inline constexpr int kStandardNuls = 50;

// The block delay of a MCBLKTIC text in milliseconds, at most kLongestBlockDelayMs; -1 for none
// ("Fast", or a negative number).
int BlockDelayMs(const QString& blockDelay);
// The pause before the leader's and trailer's NULs in milliseconds, 0 to kLongestPadDelayMs.
int PadDelayMs(const QString& blockDelay);

// One block of the program text: from start, length characters (its line ends included), and
// where the loop goes on from. The block runs to the last CR or LF of the run of line ends after
// its line; a block that finds no line end is the last, and runs to the end of the text.
struct Block {
  qsizetype start = 0;
  qsizetype length = 0;
  qsizetype last = 0;  // the position of its last character (the loop's next pass starts after)
  bool isLast = false;
};
Block FindBlock(const QString& text, qsizetype from);

// A block as it goes onto the line: cut before its first LF, then before its first CR (so blank
// lines between program lines send nothing of their own), each character as its byte, then the
// block end and, with block space, two NULs. The one empty block that is sent is the last: a text
// that ends with a line end is followed by a pass that finds no line end, and that block goes out
// as the block end (and block space) alone.
QByteArray BlockBytes(QString block, const QByteArray& blockEnd, bool blockSpace);

// An OKUMA control takes no NUL, DC2 or DC4 inside a block (block space goes again), and wants
// every "%" followed by its padding of NULs.
QByteArray OkumaBlock(QByteArray bytes);

// The bytes the block loop puts on the line for the whole text: every block as the loop cuts it
// and makes it (OKUMA's filter too), block ends and block space included. For the time left.
qint64 BlockLoopBytes(const QString& text, const QByteArray& blockEnd, bool blockSpace, bool okuma);

}  // namespace quorva
