#pragma once

#include <functional>
#include <optional>

#include "common/Clock.h"
#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "serial/SerialComponent.h"
#include "transmit/BlockTransmitter.h"
#include "transmit/DiskSender.h"
#include "transmit/TransferControl.h"
#include "transmit/TransmitView.h"

namespace quorva {

// The Send button: checks, switches the port to eight bits without parity for binary data, waits
// for a start signal when the machine's flow setting asks for one, hands over to a sender, and
// with a waiting flow setting sends the same program again on every new start signal.
class SendCommand {
 public:
  SendCommand(SerialComponent& port, const MachineTable& machines, MachinePrograms& programs,
              TransmitView& view, TransferControl& transfer, BlockTransmitter& blocks,
              DiskSender& disk, Dialogs& dialogs, Ticker& inputGuard);

  // A click that lands on Send within this long of the end of a transfer is a late click meant for
  // the Stop button, which stands in the same place.
  static constexpr double kLateClickSeconds = 1.0;

  // The port configuration, which lends a Send the line of a machine that a running quorva-serve
  // serves, for the whole Send (a repeating one's waits included). Without it the port is used as
  // it stands.
  void SetPortControl(PortControl* control) { control_ = control; }

  // The Send button, for machine (0: none selected). Returns when the transfer, or the
  // repeating, has ended.
  void Send(int machine);
  bool IsSending() const { return sending_; }
  // Whether a click on Send now would start anything: not while a transfer runs, nor as a late
  // click just after one ended.
  bool TakesClicks() const;

  // The buttons of the "Waiting for CNC" panel.
  void DontWait();
  void ExplainWait();
  void CancelWait();

 private:
  enum class WaitResult { Started, Cancelled };
  // How one transfer by a sender ended.
  struct SenderOutcome {
    TransferResult result = TransferResult::kCompleted;
    QString reason;
    bool portAlive = true;  // false when the port or the file failed: no repeat follows
  };
  void RunPasses(bool binary);
  // What the record of a pass says before anything is sent: the machine, the way, the program's
  // file and the port as it is set now.
  TransferEntry PassEntry(bool binary) const;
  // The flow setting (MCFLOW) of the machine this Send is for.
  int FlowSetting() const;
  WaitResult WaitForStartSignal(bool repeat, bool binary);
  void ResetWaitPanels();
  // One transfer by the right sender.
  SenderOutcome RunSender(bool binary);
  void RestoreWordLength();
  // Refuses a program holding a character the line cannot carry; true when it may go.
  bool EveryCharacterCanBeSent(const QString& text);

  SerialComponent& port_;
  const MachineTable& machines_;
  MachinePrograms& programs_;
  TransmitView& view_;
  TransferControl& transfer_;
  BlockTransmitter& blocks_;
  DiskSender& disk_;
  Dialogs& dialogs_;
  Ticker& inputGuard_;
  PortControl* control_ = nullptr;
  bool sending_ = false;
  // Cancel was pressed on the panel of a wait for a start signal.
  bool waitCancelled_ = false;
  int machine_ = 0;  // the machine the Send running is for
  int savedDataBits_ = 0;
  int savedParity_ = 0;
  // The pass waiting for its start signal, for the record should the wait end without sending.
  std::optional<TransferEntry> waitingPass_;
};

}  // namespace quorva
