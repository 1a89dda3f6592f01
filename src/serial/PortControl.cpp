#include "serial/PortControl.h"

#include <map>
#include <utility>

#include "common/Clock.h"
#include "common/Logging.h"
#include "common/TextNumbers.h"
#include "serial/PortDiagnosis.h"

namespace quorva {

const QString PortControl::kAttentionText =
    QStringLiteral("ATTENTION\r\n\r\nCom port; Incorrect\r\n\r\nRun Setup");

namespace {

// Settings texts are compared exactly: a value in the wrong case is no value at all.
const std::map<QString, int> kParityCodes = {
    {QStringLiteral("None"), serial_code::kParityNone},
    {QStringLiteral("Even"), serial_code::kParityEven},
    {QStringLiteral("Odd"), serial_code::kParityOdd},
};

const std::map<QString, QByteArray> kBlockEnds = {
    {QStringLiteral("CRLF"), QByteArrayLiteral("\r\n")},
    {QStringLiteral("LF"), QByteArrayLiteral("\n")},
    {QStringLiteral("CR"), QByteArrayLiteral("\r")},
    {QStringLiteral("CRLFLF"), QByteArrayLiteral("\r\n\n")},
};

// A whole-number reading of a settings text, as the port number and word length are read.
std::optional<long long> WholeNumber(const QString& text) {
  if (!IsNumber(text)) return std::nullopt;
  return RoundHalfEven(LeadingNumber(text));
}

}  // namespace

std::optional<QByteArray> BlockEndOf(const QString& blockEnd) {
  const auto end = kBlockEnds.find(blockEnd);
  if (end == kBlockEnds.end()) return std::nullopt;
  return end->second;
}

PortControl::PortControl(SerialComponent& port, const MachineTable& machines, PortFailureView& view)
    : port_(port), machines_(machines), view_(view) {}

PortControl::~PortControl() {
  if (configuring_) port_.WhenOpenSettles(nullptr);
}

void PortControl::ConfigurePort(int machine) {
  if (!HasMachine(machine)) return;
  configuring_ = false;
  served_ = false;
  machine_ = machine;
  try {
    // A port still opening for the configuration before is not open; that open is given up too.
    ReturnLine();
    if (!LoadSettings(machine, machines_.Machine(machine))) return;
    if (lender_) {
      if (const auto line = lender_->ServedBy(port_.PortIndex())) {
        // The service goes on listening on the line, so that a program punched at the control
        // while the machine is only selected here is saved; a transfer borrows it.
        served_ = true;
        qCInfo(lcSerial).noquote()
            << "machine" << machine << "on COM" << port_.PortIndex() + 1
            << "is served by quorva-serve as" << *line << "and borrowed for each transfer";
        return;
      }
    }
    OpenPort(machine);
  } catch (const SerialError& error) {
    ShowPortFailure(machine, QString::fromStdString(error.what()));
  }
}

void PortControl::OpenPort(int machine) {
  port_.SetOpen(true);
  if (AwaitOpen(machine, AfterOpen::kOpenAgain)) return;
  OpenAgain(machine);
}

void PortControl::ReturnLine() {
  const bool borrowed = std::exchange(borrowed_, false);
  // The line goes back to the service however its close went.
  const auto giveBack = [&] {
    if (borrowed && lender_ != nullptr) lender_->GiveBack();
  };
  try {
    if (port_.IsOpen() || port_.IsOpening()) port_.SetOpen(false);
  } catch (const SerialError&) {
    giveBack();
    throw;
  }
  giveBack();
}

std::optional<QString> PortControl::BorrowLine(int machine) {
  if (!served_ || machine != machine_ || lender_ == nullptr) return std::nullopt;
  if (auto holder = lender_->Borrow(port_.PortIndex())) {
    qCInfo(lcSerial).noquote() << "COM" << port_.PortIndex() + 1 << "was not lent:" << *holder;
    return holder;
  }
  served_ = false;
  borrowed_ = true;
  return std::nullopt;
}

std::optional<QString> PortControl::ClaimLine(int machine) {
  if (!served_ || machine != machine_) return std::nullopt;
  if (const auto holder = BorrowLine(machine)) {
    return QStringLiteral(
               "The selected PC Com port, COM%1, is %2.\r\nTry again when that has finished.")
        .arg(port_.PortIndex() + 1)
        .arg(*holder);
  }
  const int com = port_.PortIndex() + 1;
  try {
    OpenPort(machine);
  } catch (const SerialError& error) {
    ShowPortFailure(machine, QString::fromStdString(error.what()));
  }
  // The transfer waits for a device server's answer; a click meanwhile may select another machine,
  // which gives the line back and takes the port.
  while (Configuring()) TheClock().Idle();
  if (machine != machine_) {
    return QStringLiteral("Another machine was selected while COM%1 was opening.").arg(com);
  }
  // A line the window could not open goes back to the service at once; the next transfer borrows
  // it anew.
  if (borrowed_ && !port_.IsOpen()) ReleaseLine();
  return std::nullopt;
}

void PortControl::ReleaseLine() {
  if (!borrowed_) return;
  try {
    ReturnLine();
  } catch (const SerialError& error) {
    qCInfo(lcSerial) << "the borrowed port did not close cleanly:" << error.what();
  }
  served_ = true;
}

std::optional<QString> PortControl::LineServedBy(int portIndex) {
  if (lender_ == nullptr || (borrowed_ && portIndex == port_.PortIndex())) return std::nullopt;
  return lender_->ServedBy(portIndex);
}

void PortControl::OpenAgain(int machine) {
  port_.SetOpen(false);
  port_.SetOpen(true);
  if (AwaitOpen(machine, AfterOpen::kCheck)) return;
  Check(machine);
}

void PortControl::Check(int machine) {
  if (port_.IsOpen()) {
    port_.SetRtsLine(true);
    port_.SetDtrLine(true);
    qCInfo(lcSerial).noquote() << "configured machine" << machine << "on COM"
                               << port_.PortIndex() + 1 << BitsPerSecond(port_.RateCode())
                               << "bit/s, data bits code" << port_.DataBitsCode() << "parity code"
                               << port_.ParityCode() << "stop bits code" << port_.StopBitsCode()
                               << "flow" << port_.FlowMode();
    return;
  }
  ShowPortFailure(machine, port_.LastError());
}

bool PortControl::AwaitOpen(int machine, AfterOpen next) {
  if (!port_.IsOpening()) return false;
  configuring_ = true;
  port_.WhenOpenSettles([this, machine, next] {
    configuring_ = false;
    try {
      if (next == AfterOpen::kOpenAgain) {
        OpenAgain(machine);
      } else {
        Check(machine);
      }
    } catch (const SerialError& error) {
      ShowPortFailure(machine, QString::fromStdString(error.what()));
    }
  });
  return true;
}

std::optional<QString> LoadMachineSettings(SerialComponent& port, const MachineRecord& machine,
                                           QByteArray& blockEnd) {
  // A port number must be one as it stands: "1.5" is no port, not COM2.
  const auto com = WholeNumber(machine[Field::MCPORT]);
  if (!com || LeadingNumber(machine[Field::MCPORT]) != static_cast<double>(*com) || *com < 1 ||
      *com > 255) {
    return QStringLiteral("There is no COM port \"%1\"").arg(machine[Field::MCPORT]);
  }
  port.SetPortIndex(static_cast<int>(*com - 1));

  // A setting the port cannot carry out stops here: kept from the machine configured before, a
  // flow control or rate would send this machine's program as another machine takes it.
  const QString& flow = machine[Field::MCFLOW];
  if (flow == u"0") {
    port.SetFlowMode(serial_code::kFlowNone);
  } else if (flow == u"1" || flow == u"3" || flow == u"4") {
    // The wait for a start signal of "3" and "4" belongs to the Send command.
    port.SetXoffChar(serial_code::kXoff);
    port.SetXonChar(serial_code::kXon);
    port.SetFlowMode(serial_code::kFlowXonXoff);
  } else if (flow == u"2") {
    port.SetFlowMode(serial_code::kFlowRtsCts);
  } else {
    return QStringLiteral("Unknown flow control \"%1\"").arg(flow);
  }

  const int rate = RateCodeOfText(machine[Field::MCDRATE]);
  if (rate < 0) {
    return QStringLiteral("Unknown data rate \"%1\"").arg(machine[Field::MCDRATE]);
  }
  port.SetRateCode(rate);

  const auto parity = kParityCodes.find(machine[Field::MCPARITY]);
  if (parity == kParityCodes.end()) {
    return QStringLiteral("Unknown parity \"%1\"").arg(machine[Field::MCPARITY]);
  }
  port.SetParityCode(parity->second);

  port.SetStopBitsCode(machine[Field::MCSBITS] == u"1" ? serial_code::kStopBits1
                                                        : serial_code::kStopBits2);

  const auto dataBits = WholeNumber(machine[Field::MCDBITS]);
  if (!dataBits) {
    return QStringLiteral("Unknown data bits \"%1\"").arg(machine[Field::MCDBITS]);
  }
  port.SetDataBitsCode(*dataBits == 7 ? serial_code::kDataBits7 : serial_code::kDataBits8);

  // Without a block end the whole program would go out as one line.
  const std::optional<QByteArray> end = BlockEndOf(machine[Field::MCEOB]);
  if (!end) {
    return QStringLiteral("Unknown block end \"%1\"").arg(machine[Field::MCEOB]);
  }
  blockEnd = *end;
  return std::nullopt;
}

bool PortControl::LoadSettings(int number, const MachineRecord& machine) {
  if (const auto failure = LoadMachineSettings(port_, machine, txBlockEnd_)) {
    ShowFailure(number, *failure);
    return false;
  }
  return true;
}

void PortControl::ShowPortFailure(int machine, const QString& reason) {
  ShowFailure(machine, reason, ExplainPortFailure(DiagnosePort(port_.PortIndex()), reason));
}

void PortControl::ShowFailure(int machine, const QString& reason) {
  ShowFailure(machine, reason,
              reason + QStringLiteral("\n\nRun Setup, check this machine's settings and "
                                      "save them again."));
}

void PortControl::ShowFailure(int machine, const QString& reason, const QString& details) {
  qCInfo(lcSerial).noquote() << "machine" << machine << "cannot use its port:" << reason;
  // An open that settled after the machine was deselected (deleted, or the icons rebuilt) fails
  // quietly: the display is for the selected machine.
  if (!view_.ShowsMachine(machine)) return;
  view_.SetBadPortMarker(machine, true);
  view_.ShowPortAttention(kAttentionText, details);
  // The marker blinks once and stays.
  WaitMs(300, true);
  view_.SetBadPortMarker(machine, false);
  WaitMs(300, true);
  view_.SetBadPortMarker(machine, true);
}

}  // namespace quorva
