/*
 * Turns a program into the steps that send it: a leader, the blocks and a trailer, shaped by the
 * machine's NC mode. Next works as a small state machine: it hands out the steps in pending_ and,
 * when they run out, lets the current phase work out more. Blocks are cut one at a time from the
 * text as it stands, so text given to ReplaceText takes effect from the next block cut. For a
 * spooled buffer a single step stands for the whole body.
 */
#include "transmit/ProgramStream.h"

#include "serial/PortControl.h"
#include "transmit/BlockRules.h"
#include "transmit/ProgramText.h"

namespace quorva {

namespace {

constexpr char kDc2 = 18;
constexpr char kDc4 = 20;
// Has to match what Leader and Trailer push: here the DC2 and the NUL after it, in the next
// constant the one DC4 between two runs of padding.
constexpr qint64 kOkumaLeaderBytes = kOkumaPaddingNuls + 2;
constexpr qint64 kOkumaTrailerBytes = 2 * kOkumaPaddingNuls + 1;

SendStep Write(QByteArray bytes, bool yieldAfter) {
  SendStep step;
  step.kind = SendStep::Kind::kWrite;
  step.bytes = std::move(bytes);
  step.yieldAfter = yieldAfter;
  return step;
}

SendStep Of(SendStep::Kind kind, int ms = 0) {
  SendStep step;
  step.kind = kind;
  step.ms = ms;
  return step;
}

}  // namespace

// Members are initialised in the order the header declares them, so text_ and mode_ must stay
// ahead of those worked out from them. The parameter itself has been moved from by then.
ProgramStream::ProgramStream(QString text, const MachineRecord& machine)
    : text_(std::move(text)),
      mode_(machine[Field::MCMODE]),
      blockEnd_(BlockEndOf(machine[Field::MCEOB]).value_or(QByteArray())),
      blockSpace_(machine[Field::MCBLKNUL] == u"ON"),
      okuma_(mode_ == u"OKUMA"),
      spooled_(IsSpoolBuffer(text_)),
      blockDelay_(BlockDelayMs(machine[Field::MCBLKTIC])),
      padDelay_(PadDelayMs(machine[Field::MCBLKTIC])),
      endPosition_(text_.size()) {
  // Leader and trailer together. PULLMAX takes the standard leader but closes with line feeds in
  // place of NULs.
  const qint64 frame = (okuma_ ? kOkumaLeaderBytes + kOkumaTrailerBytes : kStandardNuls) +
                       (mode_ == u"PULLMAX" ? kPullmaxTrailerLineFeeds
                        : okuma_            ? 0
                                            : kStandardNuls);
  // A spooled file's body is counted by the spooler as it reads the file.
  totalBytes_ = frame + (spooled_ ? 0 : BlockLoopBytes(text_, blockEnd_, blockSpace_, okuma_));
  // An empty buffer sends nothing at all.
  if (text_.isEmpty()) phase_ = Phase::kDone;
}

// Leaves position_, endPosition_ and totalBytes_ as they were: the next block is cut at the old
// position in the new text.
void ProgramStream::ReplaceText(QString text) {
  text_ = std::move(text);
}

std::optional<SendStep> ProgramStream::Next() {
  // A loop, because a phase can end without pushing a step: the body's change to the trailer
  // leaves nothing to hand out yet.
  while (next_ == pending_.size()) {
    pending_.clear();
    next_ = 0;
    switch (phase_) {
      case Phase::kLeader:
        Leader();
        phase_ = Phase::kBody;
        break;
      case Phase::kBody:
        if (spooled_) {
          Push(Of(SendStep::Kind::kSpooledBody));
          phase_ = Phase::kTrailer;
        } else if (position_ > endPosition_) {
          // A position equal to endPosition_ is still body. NextBlock goes one past it after the
          // last block: 11 for a program that began with 10 characters.
          phase_ = Phase::kTrailer;
        } else if (!blockDue_) {
          // Handed out alone, with the block left uncut until the following call, so a caller that
          // pauses here can still replace the text.
          Push(Of(SendStep::Kind::kBlockDue));
          blockDue_ = true;
        } else {
          NextBlock();
          blockDue_ = false;
        }
        break;
      case Phase::kTrailer:
        Trailer();
        phase_ = Phase::kDone;
        break;
      case Phase::kDone:
        return std::nullopt;
    }
  }
  return std::move(pending_[next_++]);
}

void ProgramStream::Push(SendStep step) {
  pending_.push_back(std::move(step));
}

// One NUL a step: a stop ends the leader or trailer after the NUL it comes at.
void ProgramStream::Nuls(int count) {
  for (int n = 0; n < count; ++n) Push(Write(QByteArray(1, '\0'), true));
}

void ProgramStream::Leader() {
  if (okuma_) {
    Nuls(kOkumaPaddingNuls);
    Push(Write(QByteArray(1, kDc2) + QByteArray(1, '\0'), false));
    return;
  }
  Push(Of(SendStep::Kind::kDrain));
  Push(Of(SendStep::Kind::kWait, padDelay_));
  Nuls(kStandardNuls);
}

void ProgramStream::Trailer() {
  if (mode_ == u"PULLMAX") {
    Push(Of(SendStep::Kind::kDrain));
    Push(Write(QByteArray(kPullmaxTrailerLineFeeds, '\n'), false));
  } else if (okuma_) {
    Nuls(kOkumaPaddingNuls);
    Push(Write(QByteArray(1, kDc4), false));
    Nuls(kOkumaPaddingNuls);
  } else {
    Push(Of(SendStep::Kind::kDrain));
    Push(Of(SendStep::Kind::kWait, padDelay_));
    Nuls(kStandardNuls);
  }
}

// The block at the position, cut from the text as it is now: the drain before it, its delay, then
// its bytes.
void ProgramStream::NextBlock() {
  const Block found = FindBlock(text_, position_);
  // What the steps of this block share. found.last is the index of its last character: when that
  // is 11, the position shown is 11 and the next block starts at 12.
  SendStep where;
  where.block = true;
  where.blockStart = found.start;
  where.blockLength = found.length;
  where.position = found.isLast ? position_ : found.last;

  SendStep drain = where;
  drain.kind = SendStep::Kind::kDrainBlock;
  Push(std::move(drain));
  // A negative delay gives no wait step at all; zero still gives one.
  if (blockDelay_ >= 0) {
    SendStep wait = where;
    wait.kind = SendStep::Kind::kWait;
    wait.ms = blockDelay_;
    Push(std::move(wait));
  }
  QByteArray bytes = BlockBytes(text_.mid(found.start, found.length), blockEnd_, blockSpace_);
  if (okuma_) bytes = OkumaBlock(std::move(bytes));
  SendStep write = where;
  write.kind = SendStep::Kind::kWrite;
  write.bytes = std::move(bytes);
  write.programLine = found.length > 0;
  write.yieldAfter = !found.isLast;
  Push(std::move(write));

  // The last block ends the body; every other one goes on after its last character.
  position_ = found.isLast ? endPosition_ + 1 : found.last + 1;
}

}  // namespace quorva
