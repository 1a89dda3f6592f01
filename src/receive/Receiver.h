#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include "common/Clock.h"
#include "common/Dialogs.h"
#include "common/SteadySeconds.h"
#include "config/MachineTable.h"
#include "receive/LineEndRule.h"
#include "receive/ReceiveEditorView.h"
#include "record/TransferRecorder.h"
#include "serial/PortControl.h"
#include "serial/ReceiveLimits.h"
#include "serial/SerialComponent.h"

namespace quorva {

// Takes a program that the operator punches out at a CNC into the receive editor, as it arrives,
// pacing the CNC by RTS and Xon/Xoff.
class Receiver {
 public:
  static constexpr int kTickMs = 50;
  // A receive that had data within this long when it ended was cut off while the control was
  // still sending: it is recorded as stopped, not completed.
  static constexpr double kStillSendingSeconds = 1.0;

  Receiver(SerialComponent& port, const MachineTable& machines, PortControl& control,
           ReceiveEditorView& editor);
  // What a receive asks of the rest of the window as it begins: the port scan's mode ends, and
  // the transmit pane's progress bar and percentage go back to nothing, out of sight.
  void SetScanModeEnder(std::function<void()> endScanMode) { endScanMode_ = std::move(endScanMode); }
  void SetProgressReset(std::function<void()> reset) { resetProgress_ = std::move(reset); }

  // A receive from machine: the editor shows what arrives until the operator closes it; the
  // port is then configured for the machine again (a line borrowed from the service goes back).
  // A port that is not open, or a line the service will not lend now, opens no editor: the
  // operator is told why.
  void StartReceive(int machine);

  // tmrRX: polls the port every 50 ms while the editor is open for a receive.
  Ticker& ReceiveTimer() { return *timer_; }
  void Tick();

  // A stop of a transfer also ends a receive in progress: the timer and the band stop.
  void StopTimerAndBand();

  // True while a receive (not a scan) runs: the port's input is then the receive's to pace.
  bool IsReceiving() const { return receiving_; }

  // Whether received input was discarded since the editor's text was last started afresh.
  bool DataDiscarded() const { return dataDiscarded_; }
  void ForgetDiscardedData() { dataDiscarded_ = false; }

  // Moves the activity band one step, so the operator sees the receive is alive.
  void MoveBand();

  // Keeps what this receive has brought so far in the archive (nothing when it brought nothing,
  // or nothing new since the last time). The end of a receive does it, and so do the editor's
  // Save and Exit and a lost port, so that closing the editor never loses a program. Why the
  // program could not be kept, or nothing when it is kept (or there is nothing to keep, or no
  // record is kept at all).
  std::optional<QString> KeepReceived();
  // The program is closing: a receive still running is kept and recorded.
  void EndReceiveAtExit();
  // Every transfer and received program is recorded here (none when not set).
  void SetRecorder(TransferRecorder* recorder) { recorder_ = recorder; }
  // Where a port lost during a receive is told to the operator (not told when not set).
  void SetDialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

 private:
  void ProcessReceived();
  // The next character of the chunk, or nothing when it is used up.
  std::optional<unsigned char> NextReceivedChar();
  void AppendPending();
  // The rest of a chunk whose editor has gone is dropped.
  void DropChunk();
  // An error while reading or processing: with the port open it counts as an overflow.
  void HandleError();
  // Runs one step of a tick; a port error in it is handled as HandleError says.
  template <typename Step>
  void Guarded(const char* what, Step step);
  void ShowOverflow();
  // The text of the rest of the chunk and of the input still waiting, after what is pending; the
  // chunk is then used up.
  QString RestText();
  // The rest, which the editor will not see, goes into what is kept of the receive.
  void TakeRest();
  void RunReceive();
  bool HasMachine() const { return machine_ > 0 && machine_ <= machines_.MachineCount(); }
  void BeginRecord();
  void EndRecord(const QString& interruption = {});
  // The port went away during the receive: for the record...
  void MarkPortLost();
  // ...and, while the editor is open, for the operator: the receive ends there.
  void NotePortLost();
  // Seconds that only go forward, for how long ago the line last had data.
  double Seconds();
  bool ControlStillSending();

  SerialComponent& port_;
  const MachineTable& machines_;
  PortControl& control_;
  ReceiveEditorView& editor_;
  std::function<void()> endScanMode_;
  std::function<void()> resetProgress_;
  std::unique_ptr<Ticker> timer_;

  int machine_ = 0;  // the machine of the receive running, or of the last one
  QByteArray rxChunk_;
  int rxPos_ = 0;  // 1-based position of the next character; 0 when the chunk is used up
  QString pendingText_;
  LineEndRule lineEnds_;
  bool receiving_ = false;
  bool dataDiscarded_ = false;

  // The record of the receive or scan running.
  TransferRecorder* recorder_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  std::optional<TransferEntry> record_;
  QByteArray receivedText_;  // every character the receive took, as the editor got it
  qint64 bytesRead_ = 0;
  bool discardedThisReceive_ = false;
  bool portLost_ = false;
  QString portLostReason_;
  QString keptAt_;
  qsizetype keptSize_ = 0;
  std::optional<QString> keepFailure_;
  SteadySeconds steady_{0};
  std::optional<double> lastDataAt_;  // when the line last had data for this receive
};

}  // namespace quorva
