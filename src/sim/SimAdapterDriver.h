#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "serial/SerialDriver.h"
#include "sim/SimHub.h"

namespace quorva::sim {

class PortEnd;

// A USB serial adapter on a simulated line, as the serial component's driver sees it: the
// system's output queue, which OutputQueued counts; behind it the adapter's own transmit buffer,
// which it does not count, topped up from the queue as characters leave; and the UART sending at
// the line rate. So the real component runs over it in virtual time, with what a real adapter
// hides from it hidden here too.
//
// It does no Xon/Xoff of its own (the component does that); with hardware flow its UART sends only
// while CTS is raised and it keeps its own RTS raised. What it has to tell the component (input,
// room in its queue, the adapter pulled out) reaches it at the next yield, as from an event loop.
class SimAdapterDriver : public SerialDriver {
 public:
  static constexpr int kSystemQueueBytes = 4096;

  SimAdapterDriver(SimHub& hub, int adapterBufferBytes);
  ~SimAdapterDriver() override;
  SimAdapterDriver(const SimAdapterDriver&) = delete;
  SimAdapterDriver& operator=(const SimAdapterDriver&) = delete;

  void SetEvents(Events events) override { events_ = std::move(events); }
  bool Open(int portIndex, const LineSettings& settings) override;
  void Close() override;
  bool IsOpen() const override { return open_; }
  QString DeviceName() const override { return deviceName_; }
  QString ErrorText() const override { return errorText_; }

  bool SetRate(int bitsPerSecond) override;
  bool SetDataBits(int bits) override;
  bool SetParity(int parityCode) override;
  bool SetStopBits(int bits) override;
  bool SetHardwareFlow(bool on) override;
  bool SetRts(bool raised) override;
  bool SetDtr(bool raised) override;
  bool IsPseudoTerminal() override { return false; }

  qint64 Write(const char* data, qint64 size) override;
  void WatchForRoom() override { watchingRoom_ = true; }
  int OutputQueued() override { return static_cast<int>(systemQueue_.size()); }
  QByteArray Read(qint64 max) override;
  void FlushInput() override;
  // The system's own buffers are not modelled: input waits here, however much there is.
  void SetReadAhead(qint64) override {}

 private:
  // Applies a setting unless the line refuses settings.
  template <typename Change>
  bool Set(Change change);
  void ApplySettings();
  void TopUpAdapter();
  void Lost();
  void AfterTimePassed();
  void Deliver();

  SimHub& hub_;
  int adapterBuffer_;
  int followId_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Events events_;
  SimLine* line_ = nullptr;  // none while closed or once the adapter is gone
  bool open_ = false;
  QString deviceName_;
  QString errorText_;
  LineSettings settings_;
  bool rts_ = false;
  bool dtr_ = false;

  QByteArray systemQueue_;
  QByteArray input_;
  bool watchingRoom_ = false;
  bool inputPending_ = false;
  bool roomPending_ = false;
  bool lostPending_ = false;
  bool deliveryDue_ = false;
};

}  // namespace quorva::sim
