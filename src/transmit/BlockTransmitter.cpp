#include "transmit/BlockTransmitter.h"

#include <algorithm>

#include "common/Clock.h"
#include "common/TextNumbers.h"
#include "transmit/BlockRules.h"
#include "transmit/ProgramStream.h"
#include "transmit/ProgramText.h"
#include "transmit/TransferStopped.h"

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

void BlockTransmitter::StopCheck() const {
  if (transfer_.TxStopRequested()) throw TransferStopped{};
}

void BlockTransmitter::Drain() const {
  while (port_.OutCount() > 0) {
    StopCheck();
    TheClock().Idle();
  }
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
  try {
    while (const std::optional<SendStep> step = stream.Next()) {
      if (!bodyStarted &&
          (step->kind == SendStep::Kind::kBlockDue || step->kind == SendStep::Kind::kSpooledBody)) {
        bodyStarted = true;
        SetProgressLength(stream.TextLength());
      }
      Take(*step, stream, program, machine);
    }
  } catch (const TransferStopped&) {
    // No trailer after a stop.
  }
  transfer_.FinishTransfer();
}

void BlockTransmitter::SetProgressLength(qsizetype length) {
  view_.ProgressBar().SetMaximum(static_cast<int>(length));
  percentBase_ = view_.ProgressBar().Maximum() / 100.0;
}

void BlockTransmitter::Take(const SendStep& step, ProgramStream& stream, MachineProgram& program,
                            int machine) {
  switch (step.kind) {
    case SendStep::Kind::kBlockDue: {
      bool paused = false;
      while (transfer_.Paused()) {
        TheClock().Idle();
        StopCheck();
        paused = true;
      }
      if (paused) {
        // The operator may have edited the program meanwhile; the send still ends where it would.
        stream.ReplaceText(program.Text());
        SetProgressLength(stream.TextLength());
      }
      StopCheck();
      break;
    }
    case SendStep::Kind::kDrainBlock:
      program.Select(step.blockStart, step.blockLength);
      if (transfer_.DrainOutput(0, Now())) throw TransferStopped{};
      view_.WaitingPanel().Hide();
      break;
    case SendStep::Kind::kDrain:
      Drain();
      break;
    case SendStep::Kind::kWait:
      WaitMs(step.ms, false);
      break;
    case SendStep::Kind::kWrite:
      Write(step);
      break;
    case SendStep::Kind::kSpooledBody:
      disk_.SpoolFile(machine);
      break;
  }
}

void BlockTransmitter::Write(const SendStep& step) {
  for (const char b : step.bytes) port_.SendByte(static_cast<unsigned char>(b));
  transfer_.Meter().Sent(step.bytes.size());
  if (step.block) {
    if (step.programLine) transfer_.Meter().LineSent();
    view_.ProgressBar().SetValue(static_cast<int>(step.position));
    // A buffer emptied during a pause leaves no base to count from.
    const long long percent =
        percentBase_ > 0 ? RoundHalfEven(static_cast<double>(step.position) / percentBase_) : 0;
    view_.Percent().SetText(QString::number(percent) + u'%');
  } else if (step.yieldAfter) {
    // A stop ends a leader or trailer after the NUL it comes at.
    StopCheck();
  }
  if (step.yieldAfter) Yield();
}

}  // namespace quorva
