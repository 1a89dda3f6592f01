#pragma once

#include <QByteArray>
#include <QString>

#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "serial/SerialComponent.h"
#include "transmit/DiskSender.h"
#include "transmit/TransferControl.h"
#include "transmit/TransmitView.h"

namespace quorva {

// Puts the program in the current machine's transmit buffer onto the line: the NC mode's leader,
// every block with the machine's block end, block space and block delay, then the trailer.
class BlockTransmitter {
 public:
  BlockTransmitter(SerialComponent& port, const MachineTable& machines, const PortControl& control,
                   TransmitView& view, TransferControl& transfer, DiskSender& disk);

  // Runs until the transfer has ended (FinishTransfer included).
  void SendBuffer();

  // What the setup dialog's slowest block delay, "9", gives.
  static constexpr int kLongestBlockDelayMs = 180;
  static constexpr int kLongestPadDelayMs = 90;

  // The block delay of a MCBLKTIC text in milliseconds, at most kLongestBlockDelayMs; -1 for none
  // ("Fast", or a negative number).
  static int BlockDelayMs(const QString& blockDelay);
  // The pause before the leader's and trailer's NULs in milliseconds, 0 to kLongestPadDelayMs.
  static int PadDelayMs(const QString& blockDelay);

 private:
  // Raises TransferStopped when the operator has pressed Stop.
  void StopCheck() const;
  // Waits, yielding, until everything queued is on the wire; no waiting indicator.
  void Drain() const;
  void SendNuls(int count) const;
  void StandardLeaderOrTrailer() const;
  void OkumaLeader() const;
  void OkumaTrailer() const;
  void PullmaxTrailer() const;
  void BlockLoop();

  SerialComponent& port_;
  const MachineTable& machines_;
  const PortControl& control_;
  TransmitView& view_;
  TransferControl& transfer_;
  DiskSender& disk_;

  // For one transfer.
  QString mode_;
  QString blockDelayText_;
  int blockDelay_ = -1;
  bool blockSpace_ = false;
  bool okuma_ = false;
};

}  // namespace quorva
