#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "serial/SerialComponent.h"
#include "transmit/TransmitView.h"

namespace quorva {

// What every sender shares while a transfer runs: the stop request, the Pause toggle, the wait
// for the port's output queue with its "Waiting for CNC" indicator, the common end of a transfer,
// and the guard that keeps unread input from piling up.
class TransferControl {
 public:
  TransferControl(SerialComponent& port, TransmitView& view);

  // A transfer runs while the Stop button is shown, and for the whole of a Send besides: its wait
  // for a start signal and the gap before a repeat hold the machine, its buffer and the port as
  // much as the sending itself.
  bool IsTransferRunning() const;

  // A Send holds the machine from its first check to its end; its end is noted.
  void SetSendRunning(bool running);
  // Seconds since the last Send ended; a large number when none has.
  double SecondsSinceSendEnded() const;

  bool TxStopRequested() const { return txStopRequested_; }
  void ClearStopRequest() { txStopRequested_ = false; }

  // The Stop button: asks the running sender to stop and ends a running receive or scan.
  void StopTransfer();

  // Waits, yielding, until no more than level bytes wait to be sent; shows the waiting indicator
  // once the wait has lasted more than 2 seconds from since. True when it ended by a stop.
  bool DrainOutput(int level, double since);

  // The last step of every sender: the end of the progress display, and after a stop the
  // discarding of everything still queued.
  void FinishTransfer();

  // The Pause toggle has gone down or up (by the operator or by the program).
  void OnPauseToggled(bool down);

  // Timer2: discards unread input once 6001 or more bytes wait, on the machine's port and,
  // during a port scan, on the scan ports. A running receive paces the machine's port itself and
  // keeps all it has been sent: the guard leaves that port alone meanwhile.
  void GuardInput();

  // How a stop ends a running receive or port scan (its timer and activity band).
  void SetReceiveStopper(std::function<void()> stopReceive) {
    stopReceive_ = std::move(stopReceive);
  }
  void SetScanPorts(std::function<bool()> scanMode, std::vector<SerialComponent*> ports);
  void SetReceiveWatch(std::function<bool()> receiving) { receiving_ = std::move(receiving); }

 private:
  SerialComponent& port_;
  TransmitView& view_;
  bool txStopRequested_ = false;
  bool sendRunning_ = false;
  std::optional<double> sendEndedAt_;
  std::function<void()> stopReceive_;
  std::function<bool()> scanMode_;
  std::function<bool()> receiving_;
  std::vector<SerialComponent*> scanPorts_;
};

}  // namespace quorva
