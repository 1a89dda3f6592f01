/*
 * Joins the port scanner to the receive editor, which shows the scan, and to the transmit side,
 * whose transfers can stop it. The constructor does the wiring through callbacks that refer to
 * this object and to both sides, so these must stay alive as long as a callback can run.
 * StartPortScan then names the machine and hands control to the scanner.
 */
#include "portscan/ScanSide.h"

#include <stdexcept>

#include "config/InfoWindow.h"

namespace quorva {

namespace {

PortScanner::ScanPorts SixScanPorts(const std::vector<SerialComponent*>& ports) {
  // The array is filled by fixed indexes 0 to 5, so a shorter list would be read past its end.
  if (ports.size() != PortScanner::kScanPorts) throw std::invalid_argument("six scan ports");
  return {ports[0], ports[1], ports[2], ports[3], ports[4], ports[5]};
}

}  // namespace

ScanSide::ScanSide(QWidget* window, SerialComponent& port,
                   const std::vector<SerialComponent*>& scanPorts, MachineTable& machines,
                   PortControl& control, ReceiveSide& receive, TransmitSide& transmit,
                   Services services)
    : owner_(window),
      editorWindow_(receive.Window()),
      editor_(receive.Editor()),
      scanner_(port, SixScanPorts(scanPorts), machines, control, receive.Receive(),
               receive.Window(), services.dialogs,
               PortScanner::Services{services.saveSettings, services.showSelectedMachine,
                                     [this](const QString& text) { ShowInfo(text); },
                                     [&transmit] { transmit.ResetTransferProgress(); }}) {
  Receiver& receiver = receive.Receive();
  // A receive ends the scan's mode; until then the editor shows the scan's form.
  receiver.SetScanModeEnder([this] { scanner_.EndScanMode(); });
  editor_.SetScanMode([this] { return scanner_.ScanMode(); });
  ConnectCommands(editorWindow_, scanner_);
  // The input guard also watches the scan ports while a scan runs, and a stop of a transfer ends
  // a scan as it ends a receive.
  transmit.Transfer().SetScanPorts([this] { return scanner_.ScanMode(); }, scanPorts);
  transmit.Transfer().SetReceiveStopper([this, &receiver] {
    receiver.StopTimerAndBand();
    scanner_.StopTimer();
  });
}

void ScanSide::StartPortScan(int machine) {
  // The scanner's call returns only once the modal editor has closed, so the editor must know the
  // machine beforehand.
  editor_.SetMachine(machine);
  scanner_.StartPortScan(machine);
}

void ScanSide::ConnectCommands(ReceiveEditorWindow& window, PortScanner& scanner) {
  QObject::connect(&window, &ReceiveEditorWindow::helpRequested, &window,
                   [&scanner] { scanner.Help(); });
  QObject::connect(&window, &ReceiveEditorWindow::saveParametersRequested, &window,
                   [&scanner] { scanner.SaveParameters(); });
}

void ScanSide::ShowInfo(const QString& text) {
  // While the editor is open the text belongs in front of it, so the editor is the parent then.
  QWidget* parent = editorWindow_.isVisible() ? static_cast<QWidget*>(&editorWindow_) : owner_;
  InfoWindow info(text, parent);
  info.exec();
}

}  // namespace quorva
