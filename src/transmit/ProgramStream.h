#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "config/MachineRecord.h"

namespace quorva {

// One step of a send: bytes to put on the line, or a wait.
struct SendStep {
  enum class Kind {
    kBlockDue,     // a block comes next: Pause holds the send here, and an edit during the pause
                   // is read before the block is cut from the text
    kDrain,        // wait until the line has sent everything queued
    kDrainBlock,   // the same before a block: a line held for long shows the waiting indicator
    kWait,         // a pause with nothing on the line (pad delay, block delay), without yielding
    kWrite,        // bytes for the line
    kSpooledBody,  // the program's body comes from its file, line by line (a spooled buffer)
  };

  Kind kind = Kind::kWrite;
  QByteArray bytes;  // kWrite
  int ms = 0;        // kWait

  // A block of the program (its drain, its delay and its write carry it): where it lies in the
  // text, and the position the progress shows once it is written.
  bool block = false;
  qsizetype blockStart = 0;
  qsizetype blockLength = 0;
  qsizetype position = 0;
  // A write that holds a line of the program (an empty block does not).
  bool programLine = false;
  // After this write the window's events may run (a sender that yields yields here).
  bool yieldAfter = false;
};

// The whole send of a program to a machine, as a sequence of steps, from the program's text and
// the machine's settings: the NC mode's leader, every block with the block end, block space and
// block delay, the OKUMA padding, and the trailer. Pure: it writes nothing and waits for nothing,
// so the window's block transmitter and a sender that serves many lines at once take the same
// steps, and put the same bytes on the line.
//
// A sender that yields runs a loop: it takes each step, waits or writes as it says, looks for a
// stop before each step, and honours Pause at a block's first step. A sender on an event loop
// takes the next step when the line has room and the last wait is over.
class ProgramStream {
 public:
  ProgramStream(QString text, const MachineRecord& machine);

  // The next step, or nothing once the trailer has been handed out.
  std::optional<SendStep> Next();

  // The operator edited the program during a pause: the rest of the send reads the new text, and
  // still ends where the old one would have.
  void ReplaceText(QString text);

  // The bytes the whole send puts on the line (a spooled body counts nothing), for the time left.
  qint64 TotalBytes() const { return totalBytes_; }
  qsizetype TextLength() const { return text_.size(); }

 private:
  enum class Phase { kLeader, kBody, kTrailer, kDone };

  void Leader();
  void Trailer();
  void NextBlock();
  void Nuls(int count);
  void Push(SendStep step);

  QString text_;
  QString mode_;
  QByteArray blockEnd_;
  bool blockSpace_ = false;
  bool okuma_ = false;
  bool spooled_ = false;
  int blockDelay_ = -1;
  int padDelay_ = 0;
  qint64 totalBytes_ = 0;

  Phase phase_ = Phase::kLeader;
  qsizetype position_ = 0;     // where the next block starts
  qsizetype endPosition_ = 0;  // the body ends past this position of the first text
  bool blockDue_ = false;      // the next block's kBlockDue has been handed out
  // Steps worked out and not yet handed out.
  std::vector<SendStep> pending_;
  std::size_t next_ = 0;
};

}  // namespace quorva
