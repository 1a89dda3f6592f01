#pragma once

#include "serial/SerialComponent.h"

namespace quorva {

// A serial port that never opens: it stands in where this build has no serial backend, so that
// selecting a machine shows the port failure display instead of talking to nothing.
class UnavailablePort : public SerialComponent {
 public:
  bool IsOpen() const override { return false; }
  void SetOpen(bool open) override;
  int InCount() override;
  int OutCount() override;
  void FlushInput() override;
  void SendByte(int code) override;
  void SendText(const QByteArray& text) override;
  int ReadInput(QByteArray& text) override;
  QString LastError() const override { return lastError_; }

 protected:
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}

 private:
  QString lastError_;
};

}  // namespace quorva
