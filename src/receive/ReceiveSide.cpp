#include "receive/ReceiveSide.h"

#include <stdexcept>

#include "config/InfoWindow.h"

namespace quorva {

namespace {

PortScanner::ScanPorts SixScanPorts(const std::vector<SerialComponent*>& ports) {
  if (ports.size() != PortScanner::kScanPorts) throw std::invalid_argument("six scan ports");
  return {ports[0], ports[1], ports[2], ports[3], ports[4], ports[5]};
}

}  // namespace

ReceiveSide::ReceiveSide(QWidget* window, SerialComponent& port,
                         const std::vector<SerialComponent*>& scanPorts, MachineTable& machines,
                         PortControl& control, TransmitSide& transmit, Services services)
    : owner_(window), window_(new ReceiveEditorWindow(window)) {
  receiver_ = std::make_unique<Receiver>(port, machines, control, *window_, transmit);
  editor_ = std::make_unique<ReceiveEditor>(
      *window_, machines, control, transmit, services.dialogs, services.programFolder,
      ReceiveEditor::Services{[this] { return receiver_->ScanMode(); }, services.saveSettings,
                              [this] { receiver_->ReceiveTimer().SetEnabled(false); },
                              [this] { return receiver_->DataDiscarded(); },
                              [this] { receiver_->ForgetDiscardedData(); }});
  scanner_ = std::make_unique<PortScanner>(
      port, SixScanPorts(scanPorts), machines, control, *receiver_, *window_, services.dialogs,
      PortScanner::Services{services.saveSettings, services.showSelectedMachine,
                            [this](const QString& text) { ShowInfo(text); }});
  receiver_->SetScanDriver(scanner_.get());
  window_->ConnectCommands(*editor_, *scanner_);

  // A stop of a transfer ends a receive or scan too; the input guard also watches the scan ports
  // while a scan runs.
  transmit.Transfer().SetReceiveStopper([this] { receiver_->StopTimerAndBand(); });
  transmit.Transfer().SetScanPorts([this] { return receiver_->ScanMode(); }, scanPorts);
  transmit.Transfer().SetReceiveWatch([this] { return receiver_->IsReceiving(); });
}

ReceiveSide::~ReceiveSide() = default;

void ReceiveSide::ShowEditor() {
  window_->ShowModal();
}

void ReceiveSide::ShowInfo(const QString& text) {
  InfoWindow info(text, window_->isVisible() ? static_cast<QWidget*>(window_) : owner_);
  info.exec();
}

}  // namespace quorva
