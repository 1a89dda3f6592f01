#pragma once

#include <QByteArray>
#include <QString>

#include "serial/SerialComponent.h"
#include "sim/SimHub.h"

namespace quorva::sim {

class PortEnd;

// The serial component over a simulated line: what the program drives in tests. It opens the line
// at its PortIndex on the hub; its output goes out at the line rate in virtual time and what the
// CNC sends arrives as the UART samples it.
class SimSerialPort : public SerialComponent {
 public:
  explicit SimSerialPort(SimHub& hub);
  ~SimSerialPort() override;
  SimSerialPort(const SimSerialPort&) = delete;
  SimSerialPort& operator=(const SimSerialPort&) = delete;

  bool IsOpen() const override { return line_ != nullptr; }
  void SetOpen(bool open) override;

  int InCount() override;
  int OutCount() override;
  void FlushInput() override;
  void SendByte(int code) override;
  void SendText(const QByteArray& text) override;
  int ReadInput(QByteArray& text) override;

  QString LastError() const override { return lastError_; }
  int OutputThrownAwayAtClose() const override { return thrownAwayAtClose_; }

  // The line the port has open, nullptr while closed.
  SimLine* Line() const { return line_; }

 protected:
  void ApplyLineSettings() override;
  void ApplyModemLines() override;

 private:
  void Open();
  void Close();
  void SyncLineSettings();
  void Fail(const QString& why);
  void Lost();
  PortEnd& End();
  QString PortName() const;

  SimHub& hub_;
  SimLine* line_ = nullptr;
  QString lastError_;
  int thrownAwayAtClose_ = 0;
};

}  // namespace quorva::sim
