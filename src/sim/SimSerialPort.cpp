/*
 * Serves the program's serial calls from the simulated line at its port index. Opening finds the
 * line on the hub, takes it with a loss callback, then passes framing, flow control and modem
 * lines to the PC's end; closing gives the line back. line_ is the open state, cleared by the loss
 * callback as well as by Close(). Data calls go through End(), which requires an open port.
 */
#include "sim/SimSerialPort.h"

#include "sim/Framing.h"
#include "sim/PortEnd.h"

namespace quorva::sim {

namespace {

PortEnd::Flow FlowOf(int mode) {
  switch (mode) {
    case serial_code::kFlowXonXoff:
      return PortEnd::Flow::kXonXoff;
    case serial_code::kFlowRtsCts:
      return PortEnd::Flow::kRtsCts;
    default:
      return PortEnd::Flow::kNone;
  }
}

}  // namespace

SimSerialPort::SimSerialPort(SimHub& hub) : hub_(hub) {}

SimSerialPort::~SimSerialPort() {
  Close();
}

QString SimSerialPort::PortName() const {
  return QStringLiteral("COM%1").arg(PortIndex() + 1);
}

void SimSerialPort::SetOpen(bool open) {
  if (open) {
    Open();
  } else {
    Close();
  }
}

void SimSerialPort::Fail(const QString& why) {
  lastError_ = PortName() + QStringLiteral(": ") + why;
}

void SimSerialPort::Open() {
  if (line_ != nullptr) return;
  SimLine* line = hub_.LineAt(PortIndex());
  // A refused opening leaves the port closed with the reason in lastError_; nothing is thrown.
  if (line == nullptr || !line->IsPlugged()) return Fail(QStringLiteral("No such port"));
  if (hub_.IsBusy(PortIndex()))
    return Fail(QStringLiteral("The port is in use by another program"));
  if (line->IsTaken()) return Fail(QStringLiteral("The port is already open"));
  lastError_.clear();
  line_ = line;
  line_->Take([this] { Lost(); });
  End().Open();
  SyncLineSettings();
  ApplyModemLines();
}

void SimSerialPort::Close() {
  // Reset first, so closing a port that is already closed leaves a count of 0.
  thrownAwayAtClose_ = 0;
  if (line_ == nullptr) return;
  // Read before Give(), which closes the end being counted.
  thrownAwayAtClose_ = line_->ProgramEnd().OutCount();
  line_->Give();
  line_ = nullptr;
}

void SimSerialPort::Lost() {
  // No Give() is needed: the line closed its end and dropped the claim before calling here.
  line_ = nullptr;
  Fail(QStringLiteral("The port was lost: the device has been removed"));
}

PortEnd& SimSerialPort::End() {
  RequireOpen();
  return line_->ProgramEnd();
}

int SimSerialPort::InCount() {
  return End().InCount();
}

int SimSerialPort::OutCount() {
  return End().OutCount();
}

void SimSerialPort::FlushInput() {
  End().FlushInput();
}

void SimSerialPort::SendByte(int code) {
  End().Send(static_cast<std::uint8_t>(code & 0xFF));
}

void SimSerialPort::SendText(const QByteArray& text) {
  PortEnd& end = End();
  for (const char byte : text) end.Send(static_cast<std::uint8_t>(byte));
}

int SimSerialPort::ReadInput(QByteArray& text) {
  text = End().TakeInput();
  return static_cast<int>(text.size());
}

void SimSerialPort::ApplyLineSettings() {
  // While closed there is no end to set; Open() passes the settings on.
  if (line_ == nullptr) return;
  if (line_->RefusesSettings()) {
    Fail(QStringLiteral("The port refused the setting"));
    // Thrown before the sync, so the end keeps its previous framing and flow control.
    throw SerialError(lastError_.toStdString());
  }
  SyncLineSettings();
}

void SimSerialPort::SyncLineSettings() {
  PortEnd& end = line_->ProgramEnd();
  end.SetFraming(FramingOf(*this));
  end.SetFlow(FlowOf(FlowMode()), static_cast<std::uint8_t>(XonChar()),
              static_cast<std::uint8_t>(XoffChar()));
}

void SimSerialPort::ApplyModemLines() {
  if (line_ == nullptr) return;
  line_->ProgramEnd().SetModemLines(DtrLine(), RtsLine());
}

}  // namespace quorva::sim
