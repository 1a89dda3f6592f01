#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "record/TransferEntry.h"
#include "record/TransferMeter.h"
#include "serial/SerialComponent.h"
#include "transmit/TransmitView.h"

namespace quorva {

class TransferRecorder;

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

  // Stop and Pause shown for a transfer by a sender, or hidden again at its end.
  void ShowTransferControls(bool shown);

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

  // The last step of every sender: the wait until everything queued is on the line (a held
  // line shows the waiting indicator and Stop ends it), the end of the progress display, and
  // after a stop the discarding of everything still queued.
  void FinishTransfer();

  // The Pause toggle has gone down or up (by the operator or by the program).
  void OnPauseToggled(bool down);
  // Whether the senders are to hold before their next block.
  bool Paused() const { return paused_; }

  // Timer2: discards unread input once 6001 or more bytes wait, on the machine's port and,
  // during a port scan, on the scan ports. A running receive paces the machine's port itself and
  // keeps all it has been sent: the guard leaves that port alone meanwhile.
  void GuardInput();

  // The record of each transfer: begun as its sending begins (the entry says what goes where,
  // from when), ended when its sender has returned. The meter counts what the senders hand to the
  // port in between; the watch hears of the beginning and the end.
  void BeginTransfer(TransferEntry entry);
  void EndTransfer(TransferResult result, const QString& reason = {});
  // A Send pass that sent nothing (its wait for the start signal was cancelled, or the port went
  // away during it): recorded as it stands.
  void RecordUnsent(TransferEntry entry, TransferResult result, const QString& reason = {});
  // The program is closing: a transfer still running is recorded as stopped.
  void EndTransferAtExit();
  // The record of the transfer running: its machine, way and port.
  const std::optional<TransferEntry>& Running() const { return running_; }
  // Whether the transfer that ended last was ended by Stop.
  bool EndedByStop() const { return endedByStop_; }
  TransferMeter& Meter() { return meter_; }
  const TransferMeter& Meter() const { return meter_; }
  // A reading of the port's queue, for the meter's rate.
  void SampleMeter();
  void SetRecorder(TransferRecorder* recorder) { recorder_ = recorder; }
  void SetTransferWatch(std::function<void(bool running)> watch) { watch_ = std::move(watch); }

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
  bool paused_ = false;
  bool sendRunning_ = false;
  bool controlsShown_ = false;  // Stop and Pause are shown
  std::optional<double> sendEndedAt_;
  std::function<void()> stopReceive_;
  std::function<bool()> scanMode_;
  std::function<bool()> receiving_;
  std::vector<SerialComponent*> scanPorts_;

  bool endedByStop_ = false;
  TransferMeter meter_;
  std::optional<TransferEntry> running_;
  TransferRecorder* recorder_ = nullptr;
  std::function<void(bool)> watch_;
};

}  // namespace quorva
