#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "common/Dialogs.h"
#include "config/MachineTable.h"
#include "receive/ReceiveEditorView.h"
#include "receive/Receiver.h"
#include "record/TransferRecorder.h"
#include "serial/PortControl.h"
#include "serial/SerialComponent.h"

namespace quorva {

// Finds a machine's communication parameters while its CNC punches a program out: listens on
// COM1 to COM6 at once, takes the first port with data, then steps that port through the rates
// (and finally seven bits with even parity) while judging the characters that arrive, on a tick
// of its own while the receive editor shows the scan.
class PortScanner {
 public:
  static constexpr int kScanPorts = 6;
  static constexpr int kScoreStart = 50;
  static constexpr int kScoreCeiling = 200;
  static constexpr int kScoreAfterStep = 100;
  static constexpr int kHighBitsForParity = 50;

  enum class Setting { Reset, StepDown, EvenParity };

  struct Services {
    // Writes the settings file, telling the operator when that fails.
    std::function<void()> saveSettings;
    // Shows the current machine's details again.
    std::function<void()> showSelectedMachine;
    // Shows a text in the information window.
    std::function<void(const QString&)> showInfo;
    // The transmit pane's progress bar and percentage go back to nothing, and out of sight.
    std::function<void()> resetTransferProgress = {};
  };

  // The six scan ports, scan port n on COM n.
  using ScanPorts = std::array<SerialComponent*, kScanPorts>;

  PortScanner(SerialComponent& port, ScanPorts scanPorts, MachineTable& machines,
              PortControl& control, Receiver& receiver, ReceiveEditorView& editor, Dialogs& dialogs,
              Services services);

  // The machine menu's Port Scan, for machine: the scan runs until the editor is closed; the
  // port is then configured for the machine again.
  void StartPortScan(int machine);
  // Set by a scan, kept after it, and ended by the start of a receive: the editor takes the
  // scan's form while it holds.
  bool ScanMode() const { return scanMode_; }
  void EndScanMode() { scanMode_ = false; }

  // Opens the scan ports, shows the editor until it is closed, closes them again.
  void RunScan();
  // One tick of the scan: every 50 ms while the editor is open for a scan.
  void ScanStep();
  Ticker& ScanTimer() { return *timer_; }
  // A stop of a transfer ends a scan in progress too.
  void StopTimer() { timer_->SetEnabled(false); }
  // The port and setting the scan found or had under test last, for the transfer log.
  QString ScanResultText() const;
  void SetRecorder(TransferRecorder* recorder) { recorder_ = recorder; }
  void ApplyScanSetting(Setting mode);
  void JudgeScanChar(int code);

  // The auto-scan panel's buttons.
  void SaveParameters();
  void Help();

  // The text of the Help button.
  static QString HelpText();
  // The label of a rate code as the scan shows it.
  static QString RateLabel(int rateCode);

  int ScanPort() const { return scanPort_; }
  bool ScanPortFound() const { return scanPortFound_; }
  bool HardwareFlowDetected() const { return hardwareFlowDetected_; }
  int RateScore() const { return rateScore_; }
  bool RateFound() const { return rateFound_; }
  int HighBitCount() const { return highBitCount_; }

 private:
  // Tells the operator, once, which ports the scan leaves out and why (message holds %1 for them).
  void SayLeftOut(const QStringList& ports, const char* what, const QString& message);
  void Tick();
  bool HasMachine() const { return machine_ > 0 && machine_ <= machines_.MachineCount(); }
  void BeginRecord();
  void EndRecord();
  SerialComponent& Chosen() const;
  bool TakePortWithData();
  void Sample(SerialComponent& port);
  void FlowTest(SerialComponent& port);
  void JudgeRate(int code);

  SerialComponent& port_;
  ScanPorts scanPorts_;
  MachineTable& machines_;
  PortControl& control_;
  Receiver& receiver_;
  ReceiveEditorView& editor_;
  Dialogs& dialogs_;
  Services services_;
  std::unique_ptr<Ticker> timer_;
  TransferRecorder* recorder_ = nullptr;
  std::optional<TransferEntry> record_;

  bool scanMode_ = false;
  int machine_ = 0;  // the machine of the scan running, or of the last one
  int scanPort_ = 0;
  bool scanPortFound_ = false;
  bool flowTested_ = false;
  bool hardwareFlowDetected_ = false;
  int rateScore_ = kScoreStart;
  bool rateFound_ = false;
  int highBitCount_ = 0;
};

}  // namespace quorva
