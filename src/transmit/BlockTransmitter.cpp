/*
 * Runs one send from start to finish on the caller's thread. SendBuffer builds a ProgramStream
 * from the buffer's text and pulls steps from it; Take carries each one out, handing bytes to
 * Write and a spooled body to the DiskSender. A false from Take ends the loop, and FinishTransfer
 * then runs just as it does when the steps run out.
 */
#include "transmit/BlockTransmitter.h"

#include <algorithm>
#include <climits>

#include "common/Clock.h"
#include "common/TextNumbers.h"
#include "transmit/BlockRules.h"
#include "transmit/ProgramStream.h"
#include "transmit/ProgramText.h"

namespace quorva {

BlockTransmitter::BlockTransmitter(SerialComponent& port, const MachineTable& machines,
                                   MachinePrograms& programs, TransmitView& view,
                                   TransferControl& transfer, DiskSender& disk)
    : port_(port),
      machines_(machines),
      programs_(programs),
      view_(view),
      transfer_(transfer),
      disk_(disk) {}

bool BlockTransmitter::Stopped() const {
  return transfer_.TxStopRequested();
}

// An output queue that is already empty gives true even if Stop has been pressed, since the check
// sits inside the loop.
bool BlockTransmitter::Drain() const {
  while (port_.OutCount() > 0) {
    if (Stopped()) return false;
    TheClock().Idle();
  }
  return true;
}

void BlockTransmitter::SendBuffer(int machine) {
  const MachineRecord& record = machines_.Machine(machine);
  view_.WaitingPanel().Hide();
  view_.PreparingCaption().SetText(QStringLiteral("Buffering data"));
  view_.SetPreparingBar(1, 200);
  view_.PreparingPanel().Show();
  Yield();
  MachineProgram& program = programs_.Program(machine);
  ProgramStream stream(program.Text(), record);
  view_.SetPreparingBar(500, 700);
  Yield();
  view_.PreparingPanel().Hide();
  if (stream.TextLength() == 0) return;

  view_.ProgressBar().Show();
  view_.Percent().Show();
  transfer_.Meter().SetTotal(stream.TotalBytes());
  bool bodyStarted = false;
  // A stop ends the send where it comes: no trailer follows it.
  while (const std::optional<SendStep> step = stream.Next()) {
    // The bar is scaled once, at the first step of the body. For a spooled body, SpoolFile then
    // sets the maximum again from the file's size.
    if (!bodyStarted &&
        (step->kind == SendStep::Kind::kBlockDue || step->kind == SendStep::Kind::kSpooledBody)) {
      bodyStarted = true;
      SetProgressLength(stream.TextLength());
    }
    if (!Take(*step, stream, program, machine)) break;
  }
  transfer_.FinishTransfer();
}

void BlockTransmitter::SetProgressLength(qsizetype length) {
  const int maximum = static_cast<int>(std::min<qsizetype>(length, INT_MAX));
  view_.ProgressBar().SetMaximum(maximum);
  // Dividing by 100.0 keeps the fraction for short programs: 50 characters give 0.5, so position
  // 20 shows as 40%.
  percentBase_ = maximum / 100.0;
}

bool BlockTransmitter::Take(const SendStep& step, ProgramStream& stream, MachineProgram& program,
                            int machine) {
  switch (step.kind) {
    case SendStep::Kind::kBlockDue: {
      bool paused = false;
      // Stop is looked at after every idle turn, so it also ends a send that is paused.
      while (transfer_.Paused()) {
        TheClock().Idle();
        if (Stopped()) return false;
        paused = true;
      }
      if (paused) {
        // The operator may have edited the program meanwhile; the send still ends where it would.
        stream.ReplaceText(program.Text());
        SetProgressLength(stream.TextLength());
      }
      return !Stopped();
    }
    case SendStep::Kind::kDrainBlock:
      program.Select(step.blockStart, step.blockLength);
      // DrainOutput returns true when the transfer was stopped, the opposite sense to Drain. The
      // block is marked first, so the mark is already in place during the wait.
      if (transfer_.DrainOutput(0, Now())) return false;
      view_.WaitingPanel().Hide();
      return true;
    case SendStep::Kind::kDrain:
      return Drain();
    case SendStep::Kind::kWait:
      // Stop is not looked at after the delay; a later step that checks for it ends the send.
      WaitMs(step.ms, false);
      return true;
    case SendStep::Kind::kWrite:
      return Write(step);
    case SendStep::Kind::kSpooledBody:
      // A stop in the middle of the file still lets the trailer start: its own checks end it.
      disk_.SpoolFile(machine);
      return true;
  }
  return true;
}

bool BlockTransmitter::Write(const SendStep& step) {
  // The cast keeps bytes from 128 up positive where char is signed.
  for (const char b : step.bytes) port_.SendByte(static_cast<unsigned char>(b));
  transfer_.Meter().Sent(step.bytes.size());
  // A block that has been written is always counted and shown, even if Stop was pressed meanwhile;
  // the next kBlockDue step notices the stop.
  if (step.block) {
    if (step.programLine) transfer_.Meter().LineSent();
    view_.ProgressBar().SetValue(static_cast<int>(step.position));
    // A buffer emptied during a pause leaves no base to count from.
    const long long percent =
        percentBase_ > 0 ? RoundHalfEven(static_cast<double>(step.position) / percentBase_) : 0;
    view_.Percent().SetText(QString::number(percent) + u'%');
  } else if (step.yieldAfter && Stopped()) {
    // A stop ends a leader or trailer after the NUL it comes at.
    return false;
  }
  if (step.yieldAfter) Yield();
  return true;
}

}  // namespace quorva
