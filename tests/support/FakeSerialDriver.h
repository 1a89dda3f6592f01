#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include "serial/SerialDriver.h"

namespace quorva {

// A serial driver a test scripts: a real port or a pseudo-terminal, whose output queue reads what
// the test says, which takes as much of a write as the test allows, refuses the settings it is
// told to, fails its writes or hangs up on demand, and keeps everything it was handed.
class FakeSerialDriver : public SerialDriver {
 public:
  // The script.
  bool pseudoTerminal = false;
  bool opens = true;
  bool refusesFramingAtOpen = false;  // fails to open at any framing but 8N1, as a busy pty can
  QSet<QString> refused;              // "rate", "parity", "RTS", ... as the component names them
  int outputQueued = 0;
  qint64 writeRoom = -1;  // bytes the writes may still take; -1: any number
  bool writesFail = false;

  // What was done to it.
  QByteArray written;
  LineSettings settings;
  bool rts = false;
  bool dtr = false;
  bool watchingRoom = false;

  // Input arrives; the component hears of it when announced.
  void Receive(const QByteArray& bytes, bool announce = true);
  // Room for writes again, announced to a component that watches for it.
  void GiveRoom(qint64 bytes);
  void HangUp();

  void SetEvents(Events events) override { events_ = std::move(events); }
  bool Open(int portIndex, const LineSettings& settings) override;
  void Close() override { open_ = false; }
  bool IsOpen() const override { return open_; }
  QString DeviceName() const override { return QStringLiteral("/dev/ttyFAKE"); }
  QString ErrorText() const override { return errorText_; }

  bool SetRate(int bitsPerSecond) override;
  bool SetDataBits(int bits) override;
  bool SetParity(int parityCode) override;
  bool SetStopBits(int bits) override;
  bool SetHardwareFlow(bool on) override;
  bool SetRts(bool raised) override;
  bool SetDtr(bool raised) override;
  bool IsPseudoTerminal() override { return pseudoTerminal; }

  qint64 Write(const char* data, qint64 size) override;
  void WatchForRoom() override { watchingRoom = true; }
  int OutputQueued() override { return outputQueued; }
  QByteArray Read(qint64 max) override;
  void FlushInput() override { input_.clear(); }
  void SetReadAhead(qint64) override {}

 private:
  template <typename Change>
  bool Set(const char* what, Change change);

  Events events_;
  bool open_ = false;
  QString errorText_;
  QByteArray input_;
};

}  // namespace quorva
