#include "portscan/PortScanner.h"

#include <QStringList>
#include <optional>

#include "common/Clock.h"
#include "common/Logging.h"
#include "common/Rates.h"
#include "serial/PortNames.h"
#include "serial/PortSettingsText.h"

namespace quorva {

namespace {

constexpr int kPortSearchMinimum = 10;  // more than this many bytes waiting marks the port
constexpr int kQuietWaits = 10;
constexpr int kQuietWaitMs = 50;
constexpr int kStartRateCode = 4;  // 2400 bit/s while searching
constexpr int kTopRateCode = 7;    // 19200 bit/s, where the rate search starts

// After bit 7 is removed: CR, LF, space to "Z".
bool IsReadable(int code) {
  return code == 10 || code == 13 || (code >= 32 && code <= 90);
}

// Runs one step of setting up a scan port; a port that does not exist or is in use simply
// stays closed.
template <typename Step>
void Try(Step step) {
  try {
    step();
  } catch (const SerialError& error) {
    qCDebug(lcSerial) << "scan: a scan port stays closed:" << error.what();
  }
}

}  // namespace

PortScanner::PortScanner(SerialComponent& port, ScanPorts scanPorts, MachineTable& machines,
                         PortControl& control, Receiver& receiver, ReceiveEditorView& editor,
                         Dialogs& dialogs, Services services)
    : port_(port),
      scanPorts_(scanPorts),
      machines_(machines),
      control_(control),
      receiver_(receiver),
      editor_(editor),
      dialogs_(dialogs),
      services_(std::move(services)),
      timer_(TheClock().CreateTicker(Receiver::kTickMs, [this] { Tick(); })) {}

QString PortScanner::RateLabel(int rateCode) {
  // The scan tries the rates up to 19200 bit/s (code 7).
  return rateCode >= 0 && rateCode <= 7 ? RateText(rateCode) : QString();
}

void PortScanner::StartPortScan(int machine) {
  scanMode_ = true;
  machine_ = machine;
  rateScore_ = kScoreStart;
  rateFound_ = false;
  flowTested_ = false;
  scanPortFound_ = false;
  hardwareFlowDetected_ = false;
  highBitCount_ = 0;
  if (services_.resetTransferProgress) services_.resetTransferProgress();
  editor_.SetBandVisible(true);
  BeginRecord();
  RunScan();
  EndRecord();
  timer_->SetEnabled(false);
}

void PortScanner::Tick() {
  timer_->SetEnabled(false);
  ScanStep();
  // A tick that saw the editor close leaves the timer off: the scan is over.
  if (editor_.IsShown()) timer_->SetEnabled(true);
}

void PortScanner::BeginRecord() {
  record_.reset();
  if (!HasMachine()) return;
  const MachineRecord& machine = machines_.Machine(machine_);
  TransferEntry entry;
  entry.start = TheClock().CurrentDateTime();
  entry.machineNumber = machine_;
  entry.machineName = machine[Field::MCNAME];
  entry.direction = TransferDirection::kPortScan;
  entry.port = PortSettingsText(port_, machine[Field::MCFLOW]);
  record_ = std::move(entry);
}

void PortScanner::EndRecord() {
  if (!record_) return;
  TransferEntry entry = std::move(*record_);
  record_.reset();
  if (recorder_ == nullptr) return;
  entry.end = TheClock().CurrentDateTime();
  entry.port = ScanResultText();
  recorder_->Record(entry);
}

void PortScanner::RunScan() {
  // A port still connecting to a device server is closed too: it would open under the scan.
  Try([&] {
    if (port_.IsOpen() || port_.IsOpening()) port_.SetOpen(false);
  });
  // The machine's own line, where a running quorva-serve serves it, is borrowed for the scan; the
  // next ConfigurePort gives it back. Other lines the service serves stay its own: it goes on
  // saving what their controls punch.
  QStringList servedPorts;
  std::optional<QString> ownHolder;
  const int ownIndex = port_.PortIndex();
  if (ownIndex >= 0 && ownIndex < kScanPorts) ownHolder = control_.BorrowLine(machine_);
  QStringList rawPorts;
  for (int n = 1; n <= kScanPorts; ++n) {
    SerialComponent& scan = *scanPorts_[n - 1];
    // A raw TCP port carries no port settings: trying rates on it would judge the device server's
    // own rate, and save a wrong one. It stays closed, and the operator is told so.
    const PortTarget target = PortTargetForPort(n - 1);
    if (target.kind == PortTarget::Kind::kRawTcp) {
      rawPorts << QStringLiteral("COM%1 (%2)").arg(n).arg(target.text);
      continue;
    }
    if (n - 1 == ownIndex && ownHolder) {
      servedPorts << QStringLiteral("COM%1 (%2)").arg(n).arg(*ownHolder);
      continue;
    }
    if (const auto line = control_.LineServedBy(n - 1)) {
      servedPorts << QStringLiteral("COM%1 (served by quorva-serve as %2)").arg(n).arg(*line);
      continue;
    }
    Try([&] { scan.SetPortIndex(n - 1); });
    Try([&] { scan.SetRateCode(kStartRateCode); });
    Try([&] { scan.SetParityCode(serial_code::kParityNone); });
    Try([&] { scan.SetDataBitsCode(serial_code::kDataBits8); });
    Try([&] { scan.SetStopBitsCode(serial_code::kStopBits1); });
    Try([&] { scan.SetFlowMode(serial_code::kFlowNone); });
    Try([&] { scan.SetOpen(true); });
    Try([&] { scan.SetDtrLine(true); });
    Try([&] { scan.SetRtsLine(true); });
  }
  SayLeftOut(rawPorts, "raw TCP ports",
             QStringLiteral("The port scan leaves out %1: a raw TCP port of a device server "
                            "carries no data rate, word length or parity, which stay as the device "
                            "server sets them, so the scan could not try them.\r\n\r\nTo scan "
                            "through the device server, set its port to Telnet with RFC 2217 and "
                            "map the COM number to rfc2217://host:port."));
  SayLeftOut(servedPorts, "ports quorva-serve holds",
             QStringLiteral("The port scan leaves out %1: quorva-serve holds them, and goes on "
                            "saving the programs punched at their machines.\r\n\r\nTo scan such "
                            "a port, take its line out of quorva-serve.ini or stop quorva-serve, "
                            "or scan again once its transfer has finished."));
  timer_->SetEnabled(true);
  editor_.ShowModal();
  for (SerialComponent* scan : scanPorts_) {
    Try([&] {
      if (scan->IsOpen() || scan->IsOpening()) scan->SetOpen(false);
    });
  }
  control_.ConfigurePort(machine_);
}

SerialComponent& PortScanner::Chosen() const {
  return *scanPorts_.at(scanPort_ - 1);
}

bool PortScanner::TakePortWithData() {
  for (int n = 1; n <= kScanPorts; ++n) {
    SerialComponent& scan = *scanPorts_[n - 1];
    bool hasData = false;
    Try([&] { hasData = scan.IsOpen() && scan.InCount() > kPortSearchMinimum; });
    if (!hasData) continue;
    scanPort_ = n;
    scanPortFound_ = true;
    editor_.ScanPortNumber().SetText(QString::number(n));
    // The first bytes come from a port still at 2400 bit/s: they tell nothing.
    Try([&] { scan.FlushInput(); });
    for (SerialComponent* other : scanPorts_) {
      if (other == &scan) continue;
      Try([&] {
        if (other->IsOpen() || other->IsOpening()) other->SetOpen(false);
      });
    }
    Try([&] { scan.FlushInput(); });
    return true;
  }
  return false;
}

QString PortScanner::ScanResultText() const {
  if (!scanPortFound_) return QStringLiteral("no port had data");
  const SerialComponent& port = Chosen();
  return PortFramingText(port.PortIndex(), port.RateCode(), port.DataBitsCode(), port.ParityCode(),
                         port.StopBitsCode()) +
         (hardwareFlowDetected_ ? QStringLiteral(" RtsCts") : QString());
}

void PortScanner::ScanStep() {
  if (!HasMachine()) return;
  receiver_.MoveBand();
  Yield();
  if (!editor_.IsShown()) return;
  if (!scanPortFound_ && !TakePortWithData()) return;
  try {
    Sample(Chosen());
  } catch (const SerialError& error) {
    // The chosen port has gone: later ticks find it closed and return at once.
    qCInfo(lcSerial) << "scan: the chosen scan port has gone:" << error.what();
  }
}

void PortScanner::Sample(SerialComponent& port) {
  if (!port.IsOpen()) return;
  bool readData = false;
  QByteArray sample;
  for (;;) {
    while (port.InCount() > 0) {
      readData = true;
      port.ReadInput(sample);
      if (port.InCount() > port.InHighLimit()) {
        port.FlushInput();
        editor_.ScanNote().Show();
      }
      if (sample.isEmpty()) continue;
      // Only the first character of each read is looked at: a sample, not a capture.
      const int code = static_cast<unsigned char>(sample[0]);
      if (code > 7) {
        editor_.TextArea().InsertAtCaret(QString(QChar(code)));
        Yield();
        if (!editor_.IsShown()) return;
      }
      // Codes 0 to 7 are not shown, but they are judged: a port far too fast for the CNC turns
      // every character into a break of code 0, and only counting those as unreadable lets the
      // rate step down to a slow control.
      JudgeScanChar(code);
    }
    if (!readData) return;
    bool more = false;
    for (int wait = 0; wait < kQuietWaits && !more; ++wait) {
      WaitMs(kQuietWaitMs, true);
      if (!editor_.IsShown()) return;
      more = port.InCount() > 0;
    }
    if (!more) return;
  }
}

void PortScanner::ApplyScanSetting(Setting mode) {
  SerialComponent& port = Chosen();
  int code = port.RateCode();
  bool sevenEven = false;
  switch (mode) {
    case Setting::Reset:
      code = kTopRateCode;
      break;
    case Setting::StepDown:
      code = code <= 0 ? kTopRateCode : code - 1;
      break;
    case Setting::EvenParity:
      sevenEven = true;
      break;
  }
  port.SetRateCode(code);
  port.SetDataBitsCode(sevenEven ? serial_code::kDataBits7 : serial_code::kDataBits8);
  port.SetParityCode(sevenEven ? serial_code::kParityEven : serial_code::kParityNone);
  port.SetDtrLine(true);
  port.SetRtsLine(true);
  port.FlushInput();
  editor_.ScanSetting().SetText(RateLabel(code) +
                                (sevenEven ? QStringLiteral(",e,7,1") : QStringLiteral(",n,8,1")));
}

void PortScanner::FlowTest(SerialComponent& port) {
  // Does the CNC stop when RTS drops, and start again when it rises? The window does not
  // respond meanwhile: these waits do not yield.
  port.SetRtsLine(false);
  WaitMs(150, false);
  port.FlushInput();
  WaitMs(150, false);
  if (port.InCount() > 0) {
    hardwareFlowDetected_ = false;
    editor_.FlowResult().SetText(QStringLiteral("No Flow Control"));
  } else {
    hardwareFlowDetected_ = true;
  }
  if (hardwareFlowDetected_) {
    port.SetRtsLine(true);
    WaitMs(250, false);
    if (port.InCount() == 0) {
      hardwareFlowDetected_ = false;
      editor_.FlowResult().SetText(QStringLiteral("unknown"));
    }
  }
  port.SetRtsLine(true);
  flowTested_ = true;
  editor_.FlowDetected().SetDown(true);
  ApplyScanSetting(Setting::Reset);
}

void PortScanner::JudgeRate(int code) {
  if (code >= 128) code -= 128;
  if (IsReadable(code)) {
    if (rateScore_ > 0) --rateScore_;
  } else if (rateScore_ < kScoreCeiling) {
    ++rateScore_;
  }
  if (rateScore_ == kScoreCeiling) {
    ApplyScanSetting(Setting::StepDown);
    rateScore_ = kScoreAfterStep;
  }
  if (rateScore_ == 0) {
    rateFound_ = true;
    editor_.RateDetected().SetDown(true);
    editor_.WordLengthDetected().SetDown(true);
  }
}

void PortScanner::JudgeScanChar(int code) {
  if (!flowTested_) FlowTest(Chosen());
  if (!rateFound_) {
    JudgeRate(code);
    return;
  }
  // A port at eight bits without parity sees a seven-bit character's parity bit as bit 7.
  if (code < 128) return;
  if (++highBitCount_ > kHighBitsForParity) {
    ApplyScanSetting(Setting::EvenParity);
    highBitCount_ = 0;
    editor_.ParityDetected().SetDown(true);
    editor_.WordLengthDetected().SetDown(true);
  }
}

void PortScanner::SaveParameters() {
  if (!editor_.FlowDetected().IsDown() || !editor_.WordLengthDetected().IsDown() ||
      !editor_.ParityDetected().IsDown() || !editor_.RateDetected().IsDown()) {
    dialogs_.ShowMessage(
        QStringLiteral("Detection not completed"),
        QStringLiteral("Machine communications settings have not been detected. If the "
                       "autodetect function has failed then you will need to setup the "
                       "communications parameters manually"),
        MessageIcon::Information, MessageButtons::Ok);
    return;
  }
  const Answer answer = dialogs_.ShowMessage(
      QStringLiteral("Set detected parameters"),
      QStringLiteral(
          "The 'Stop Bits' parameter was not detected. However, for many CNC device this "
          "parameter is often of little consequence and has been set to a default value of '1 "
          "stop bit'. In many cases this will be acceptable. If while tranferring data 'to' the "
          "machine the CNC reports an error then alter the properties manually and select 2 stop "
          "bits and try again. Do you wish to set the detected value and continue?"),
      MessageIcon::Question, MessageButtons::YesNo);
  if (answer != Answer::Yes) return;

  // The fields go into a copy, which takes the machine's place only once every one is known: a
  // scan without a machine or without a port found must not leave a half-changed machine for the
  // save at exit to write.
  if (!HasMachine() || scanPort_ < 1 || scanPort_ > kScanPorts) {
    dialogs_.ShowMessage(QStringLiteral("Save Parameters"),
                         QStringLiteral("The parameters were invalid and could not be saved"),
                         MessageIcon::Error, MessageButtons::Ok);
    return;
  }
  MachineRecord detected = machines_.Machine(machine_);
  const SerialComponent& scan = Chosen();
  detected[Field::MCPORT] = QString::number(scanPort_);
  if (const int rate = scan.RateCode(); rate >= 1 && rate <= 7) {
    detected[Field::MCDRATE] = RateLabel(rate);
  }
  detected[Field::MCDBITS] =
      scan.DataBitsCode() == serial_code::kDataBits7 ? QStringLiteral("7") : QStringLiteral("8");
  static const char* const kParity[] = {"None", "Even", "Odd"};
  if (const int parity = scan.ParityCode(); parity >= 0 && parity <= 2) {
    detected[Field::MCPARITY] = QString::fromLatin1(kParity[parity]);
  }
  detected[Field::MCSBITS] =
      scan.StopBitsCode() == serial_code::kStopBits1 ? QStringLiteral("1") : QStringLiteral("2");
  detected[Field::MCFLOW] = hardwareFlowDetected_ ? QStringLiteral("2") : QStringLiteral("1");
  machines_.Machine(machine_) = detected;
  if (services_.saveSettings) services_.saveSettings();
  if (services_.showSelectedMachine) services_.showSelectedMachine();
}

QString PortScanner::HelpText() {
  const QString product = QStringLiteral("Quorva");
  const QString breaks = QStringLiteral("\r\n\r\n");
  return product + " will now run in Automatic PortScan mode" + breaks +
         "This procedure will attempt to auto-detect the CNC communications parameters" + breaks +
         "You'll need to close this window before you begin so if you need help during the "
         "process you should " +
         "refer to the " + product +
         " user manual in the section titled 'AutoScan'. Then, when you're ready, you should "
         "use " +
         "your CNC console to Send/Punch a program from the CNC to " + product + breaks + product +
         " will then scan the incoming data and try to detect the machine communications "
         "parameters. " +
         "During this process you will see strange characters and symbols appear in the window "
         "and, if the scan " +
         "is successfull, valid CNC program data should start to appear" + breaks +
         "If valid program data appears in the text window then you should wait for the "
         "download to " +
         "finish and press the 'Save Parameters' button to save your new parameters. You might "
         "then like to clear the window Resend/Punch the " +
         "CNC program again just to confirm the parameters are correct" + breaks +
         "If no valid program data appears then the scan was not successfull. This may be "
         "because your program " +
         "was too small. To try again simply re-send the CNC program to " + product +
         " and repeat the action as often as you wish without restarting " + product + "." +
         breaks +
         "In most cases the auto scan procedure is successfull but if it fails then you "
         "will have no choice " +
         "but to set up your machine parameters manually";
}

void PortScanner::Help() {
  if (services_.showInfo) services_.showInfo(HelpText());
}

void PortScanner::SayLeftOut(const QStringList& ports, const char* what, const QString& message) {
  if (ports.isEmpty()) return;
  const QString named = ports.join(QStringLiteral(", "));
  qCInfo(lcSerial).noquote() << "scan: left out" << what << named;
  dialogs_.ShowMessage(QStringLiteral("Port Scan"), message.arg(named), MessageIcon::Information,
                       MessageButtons::Ok);
}

}  // namespace quorva
