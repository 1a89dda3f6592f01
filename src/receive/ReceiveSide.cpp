#include "receive/ReceiveSide.h"

namespace quorva {

ReceiveSide::ReceiveSide(QWidget* window, SerialComponent& port, MachineTable& machines,
                         PortControl& control, TransmitSide& transmit, Services services)
    : window_(new ReceiveEditorWindow(window)) {
  receiver_ = std::make_unique<Receiver>(port, machines, control, *window_, transmit);
  receiver_->SetDialogs(&services.dialogs);
  editor_ = std::make_unique<ReceiveEditor>(
      *window_, machines, control, transmit, services.dialogs, services.programFolder,
      ReceiveEditor::Services{[this] { return receiver_->ScanMode(); }, services.saveSettings,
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

void ReceiveSide::ShowEditor() {
  window_->ShowModal();
}

void ReceiveSide::ShowEditorWith(const QString& programPath) {
  editor_->OpenOnShowing(programPath);
  window_->ShowModal();
}

}  // namespace quorva
