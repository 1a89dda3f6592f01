#pragma once

#include <QByteArray>

#include "serial/SerialComponent.h"

namespace quorva {

// A port that opens unless told to fail, holds as much unread input as a test says, and counts
// what is done to it.
class FakeSerialPort : public SerialComponent {
 public:
  bool openFails = false;
  int unread = 0;
  int flushes = 0;
  int opens = 0;

  bool IsOpen() const override { return open_; }
  void SetOpen(bool open) override;
  int InCount() override;
  int OutCount() override;
  void FlushInput() override;
  void SendByte(int code) override;
  void SendText(const QByteArray& text) override;
  int ReadInput(QByteArray& text) override;
  QString LastError() const override;

 protected:
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}

 private:
  bool open_ = false;
};

}  // namespace quorva
