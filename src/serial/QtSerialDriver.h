#pragma once

#include <QSerialPort>
#include <QSocketNotifier>
#include <memory>

#include "serial/SerialDriver.h"

namespace quorva {

// The serial driver of a real device (or a pseudo-terminal standing in for one): QSerialPort on
// the thread that creates it, with the system's driver asked directly, past QSerialPort, for its
// output queue and for writes that never block.
class QtSerialDriver : public SerialDriver {
 public:
  QtSerialDriver();
  ~QtSerialDriver() override;
  QtSerialDriver(const QtSerialDriver&) = delete;
  QtSerialDriver& operator=(const QtSerialDriver&) = delete;

  void SetEvents(Events events) override { events_ = std::move(events); }
  bool Open(int portIndex, const LineSettings& settings) override;
  // Opens the device named, whatever COM number it stands for.
  bool OpenDevice(const QString& device, const LineSettings& settings);
  void Close() override;
  bool IsOpen() const override { return port_.isOpen(); }
  QString DeviceName() const override { return deviceName_; }
  QString ErrorText() const override { return errorText_; }

  bool SetRate(int bitsPerSecond) override;
  bool SetDataBits(int bits) override;
  bool SetParity(int parityCode) override;
  bool SetStopBits(int bits) override;
  bool SetHardwareFlow(bool on) override;
  bool SetRts(bool raised) override;
  bool SetDtr(bool raised) override;
  bool IsPseudoTerminal() override;

  qint64 Write(const char* data, qint64 size) override;
  void WatchForRoom() override;
  int OutputQueued() override;
  int OutputLostByClose() override;
  QByteArray Read(qint64 max) override;
  void FlushInput() override;
  void SetReadAhead(qint64 bytes) override { port_.setReadBufferSize(bytes); }

 private:
  // Runs one of QSerialPort's signals on to the component, noting that it runs inside one.
  void InSignal(const std::function<void()>& handler);
  // Keeps the reason of a refused setting.
  bool Noted(bool done);
  void CloseNow();
  void OnPortError(QSerialPort::SerialPortError error);

  QSerialPort port_;
  std::unique_ptr<QSocketNotifier> room_;  // wakes the component when a full driver has room
  Events events_;
  QString deviceName_;
  QString errorText_;
  int signalDepth_ = 0;
  bool fetching_ = false;      // reading the system out ourselves: its readyRead is ours
  bool lost_ = false;          // the device went away; writes fail until it is closed
  bool closePending_ = false;  // a close asked for inside one of QSerialPort's signals
  bool closing_ = false;
  bool pseudoTerminal_ = false;  // the open device is one
};

}  // namespace quorva
