#pragma once

#include <optional>

#include "serial/NetworkSerialDriver.h"
#include "serial/PortNames.h"
#include "serial/QtSerialDriver.h"
#include "serial/SerialDriver.h"

namespace quorva {

// The driver of whatever a COM number stands for, chosen as the port opens: a serial device of
// this computer through QSerialPort, or a port of a device server on the network.
class PortDriver : public SerialDriver {
 public:
  PortDriver() = default;
  PortDriver(const PortDriver&) = delete;
  PortDriver& operator=(const PortDriver&) = delete;

  // Opens this device or server whatever the port index says, as a line that is not one of the
  // window's COM numbers does; nothing goes back to the COM numbers.
  void SetTarget(std::optional<PortTarget> target) { target_ = std::move(target); }

  void SetEvents(Events events) override;
  bool Open(int portIndex, const LineSettings& settings) override;
  bool IsOpening() const override { return active_->IsOpening(); }
  void Close() override { active_->Close(); }
  bool IsOpen() const override { return active_->IsOpen(); }
  QString DeviceName() const override { return active_->DeviceName(); }
  QString ErrorText() const override { return active_->ErrorText(); }
  bool MayOpenAtPlainSettings() const override { return active_->MayOpenAtPlainSettings(); }

  bool SetRate(int bitsPerSecond) override { return active_->SetRate(bitsPerSecond); }
  bool SetDataBits(int bits) override { return active_->SetDataBits(bits); }
  bool SetParity(int parityCode) override { return active_->SetParity(parityCode); }
  bool SetStopBits(int bits) override { return active_->SetStopBits(bits); }
  bool SetHardwareFlow(bool on) override { return active_->SetHardwareFlow(on); }
  bool SetRts(bool raised) override { return active_->SetRts(raised); }
  bool SetDtr(bool raised) override { return active_->SetDtr(raised); }
  bool IsPseudoTerminal() override { return active_->IsPseudoTerminal(); }

  qint64 Write(const char* data, qint64 size) override { return active_->Write(data, size); }
  void WatchForRoom() override { active_->WatchForRoom(); }
  int OutputQueued() override { return active_->OutputQueued(); }
  int OutputLostByClose() override { return active_->OutputLostByClose(); }
  QByteArray Read(qint64 max) override { return active_->Read(max); }
  void FlushInput() override { active_->FlushInput(); }
  void SetReadAhead(qint64 bytes) override;
  bool UnreadInputHoldsSender() const override { return active_->UnreadInputHoldsSender(); }

 private:
  QtSerialDriver local_;
  NetworkSerialDriver network_;
  SerialDriver* active_ = &local_;
  std::optional<PortTarget> target_;
};

}  // namespace quorva
