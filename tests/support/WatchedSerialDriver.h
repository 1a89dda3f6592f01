/*
 * Wraps a serial driver and forwards each call to it unchanged, keeping two running totals on the
 * way. Only Write and Read touch the totals; the rest is plain delegation. Another thread may ask
 * for the totals while the component is using the port. QtGlobal has to be included before the
 * platform check, since it defines Q_OS_WIN.
 */
#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <atomic>
#include <memory>

#include "serial/QtSerialDriver.h"
#include "serial/SerialDriver.h"

namespace quorva::testing_support {

// A driver (the QSerialPort one unless another is given), watched from a machine that runs on a
// thread of its own: how many bytes the component has handed to the system, and how many Xoff
// characters it has read from it.
class WatchedSerialDriver : public SerialDriver {
 public:
  // The driver must not be null: driver_ is bound by dereferencing it at once.
  explicit WatchedSerialDriver(
      std::unique_ptr<SerialDriver> driver = std::make_unique<QtSerialDriver>())
      : owned_(std::move(driver)), driver_(*owned_) {}

  qint64 HandedOver() const { return handedOver_.load(); }
  int XoffsRead() const { return xoffsRead_.load(); }

  void SetEvents(Events events) override { driver_.SetEvents(std::move(events)); }
  bool Open(int portIndex, const LineSettings& settings) override {
    return driver_.Open(portIndex, settings);
  }
  bool IsOpening() const override { return driver_.IsOpening(); }
  void Close() override { driver_.Close(); }
  bool MayOpenAtPlainSettings() const override { return driver_.MayOpenAtPlainSettings(); }
  bool IsOpen() const override { return driver_.IsOpen(); }
  QString DeviceName() const override { return driver_.DeviceName(); }
  QString ErrorText() const override { return driver_.ErrorText(); }

  bool SetRate(int bitsPerSecond) override { return driver_.SetRate(bitsPerSecond); }
  bool SetDataBits(int bits) override { return driver_.SetDataBits(bits); }
  bool SetParity(int parityCode) override { return driver_.SetParity(parityCode); }
  bool SetStopBits(int bits) override { return driver_.SetStopBits(bits); }
  bool SetHardwareFlow(bool on) override { return driver_.SetHardwareFlow(on); }
  bool SetRts(bool raised) override { return driver_.SetRts(raised); }
  bool SetDtr(bool raised) override { return driver_.SetDtr(raised); }
  bool IsPseudoTerminal() override { return driver_.IsPseudoTerminal(); }

  qint64 Write(const char* data, qint64 size) override;
  void WatchForRoom() override { driver_.WatchForRoom(); }
  int OutputQueued() override { return driver_.OutputQueued(); }
  int OutputLostByClose() override { return driver_.OutputLostByClose(); }
  QByteArray Read(qint64 max) override;
  void FlushInput() override { driver_.FlushInput(); }
  void SetReadAhead(qint64 bytes) override { driver_.SetReadAhead(bytes); }
  bool UnreadInputHoldsSender() const override { return driver_.UnreadInputHoldsSender(); }

 private:
  // Must stay declared before driver_: members are initialised in declaration order, and driver_
  // refers to the object held here.
  std::unique_ptr<SerialDriver> owned_;
  SerialDriver& driver_;
  // Open and Close reset neither total, so a test that reopens the port has to compare against an
  // earlier reading.
  std::atomic<qint64> handedOver_{0};
  // Counts every 0x13 byte in the data read, so binary input containing that value raises it too.
  std::atomic<int> xoffsRead_{0};
};

}  // namespace quorva::testing_support

#endif
