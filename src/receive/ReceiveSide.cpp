/*
 * Builds the receive editor window, the receiver and the editor, and joins them by callbacks. The
 * transmit side gets two more, to stop a receive and to ask whether one is running. Each way in
 * sets the editor's machine before the window is shown modally.
 */
#include "receive/ReceiveSide.h"

namespace quorva {

ReceiveSide::ReceiveSide(QWidget* window, SerialComponent& port, MachineTable& machines,
                         PortControl& control, MachinePrograms& programs, TransmitSide& transmit,
                         Services services)
    : window_(new ReceiveEditorWindow(window)) {
  receiver_ = std::make_unique<Receiver>(port, machines, control, *window_);
  receiver_->SetDialogs(&services.dialogs);
  receiver_->SetProgressReset([&transmit] { transmit.ResetTransferProgress(); });
  // The callbacks look up receiver_ only when they run, so the receiver has to live as long as the
  // editor can call them.
  editor_ = std::make_unique<ReceiveEditor>(
      *window_, machines, control, programs, services.dialogs, services.programFolder,
      ReceiveEditor::Services{[] { return false; }, services.saveSettings,
                              [this] { receiver_->ReceiveTimer().SetEnabled(false); },
                              [this] { return receiver_->DataDiscarded(); },
                              [this] { receiver_->ForgetDiscardedData(); },
                              [this] { return receiver_->KeepReceived(); }});
  window_->ConnectCommands(*editor_);

  // A stop of a transfer ends a receive or scan too.
  transmit.Transfer().SetReceiveStopper([this] { receiver_->StopTimerAndBand(); });
  transmit.Transfer().SetReceiveWatch([this] { return receiver_->IsReceiving(); });
}

ReceiveSide::~ReceiveSide() = default;

void ReceiveSide::StartReceive(int machine) {
  editor_->SetMachine(machine);
  // Returns only after the editor closes, or at once when the receive is refused; the editor keeps
  // the new machine either way.
  receiver_->StartReceive(machine);
}

void ReceiveSide::ShowEditor(int machine) {
  editor_->SetMachine(machine);
  window_->ShowModal();
}

void ReceiveSide::ShowEditorWith(int machine, const QString& programPath) {
  editor_->SetMachine(machine);
  editor_->OpenOnShowing(programPath);
  window_->ShowModal();
}

}  // namespace quorva
