#pragma once

#include <QByteArray>
#include <QString>

#include "config/MachineTable.h"
#include "serial/SerialComponent.h"
#include "transmit/DiskSender.h"
#include "transmit/MachineProgram.h"
#include "transmit/ProgramStream.h"
#include "transmit/TransferControl.h"
#include "transmit/TransmitView.h"

namespace quorva {

// Puts the program in a machine's transmit buffer onto the line: the NC mode's leader,
// every block with the machine's block end, block space and block delay, then the trailer, each
// step as the program's send stream gives it, yielding to the window between them.
class BlockTransmitter {
 public:
  BlockTransmitter(SerialComponent& port, const MachineTable& machines, MachinePrograms& programs,
                   TransmitView& view, TransferControl& transfer, DiskSender& disk);

  // Sends machine's program; runs until the transfer has ended (FinishTransfer included).
  void SendBuffer(int machine);

 private:
  // Whether the operator has pressed Stop.
  bool Stopped() const;
  // Waits, yielding, until everything queued is on the wire; no waiting indicator. False when
  // Stop ended the wait.
  bool Drain() const;
  // Carries out one step of the send; false when the send was stopped.
  bool Take(const SendStep& step, ProgramStream& stream, MachineProgram& program, int machine);
  bool Write(const SendStep& step);
  void SetProgressLength(qsizetype length);

  SerialComponent& port_;
  const MachineTable& machines_;
  MachinePrograms& programs_;
  TransmitView& view_;
  TransferControl& transfer_;
  DiskSender& disk_;

  // For one transfer: a hundredth of the progress bar's length.
  double percentBase_ = 0;
};

}  // namespace quorva
