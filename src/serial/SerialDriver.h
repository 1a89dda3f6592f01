#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace quorva {

// How the line is to be framed, as a driver is asked for it.
struct LineSettings {
  int bitsPerSecond = 9600;
  int dataBits = 8;
  int parityCode = 0;  // the serial component's codes: 0 none, 1 even, 2 odd
  int stopBits = 1;
  bool hardwareFlow = false;  // RTS/CTS, done by the driver

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The bits one character takes on the line: the start bit, the data bits, a parity bit when there
// is parity, and the stop bits.
inline int FrameBits(const LineSettings& settings) {
  return 1 + settings.dataBits + (settings.parityCode == 0 ? 0 : 1) + settings.stopBits;
}

// What the serial component needs of the device under it: QSerialPort and the system's serial
// driver in the program, the simulated line or a scripted fake in tests. Every call returns at
// once; none waits for the line.
class SerialDriver {
 public:
  // What the driver tells the component, from the event loop.
  struct Events {
    std::function<void()> inputArrived;
    // A driver that took less than it was offered (or nothing) can take bytes again.
    std::function<void()> roomForOutput;
    // The device has gone (unplugged, hung up); the reason is for the operator.
    std::function<void(const QString& reason)> lineLost;
    // An open that was under way has settled: IsOpen() tells whether the device opened,
    // ErrorText() why not. Never told for an open given up by Close().
    std::function<void()> openSettled;
  };

  virtual ~SerialDriver() = default;

  virtual void SetEvents(Events events) = 0;

  // Opens the device of a port (COM1 = 0) at the given settings; false, with ErrorText() telling
  // why, when it cannot be opened or refuses them, or while the open is still under way.
  virtual bool Open(int portIndex, const LineSettings& settings) = 0;
  // Whether the last open is still under way (a connection to a device server being made): the
  // device is not open until the openSettled event says how the open ended.
  virtual bool IsOpening() const { return false; }
  // Closes the device, throwing away unsent output and unread input; gives up an open under way.
  // Safe from inside an event.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The device of the last open, for messages; empty when the port has none.
  virtual QString DeviceName() const = 0;
  // Why the last open, setting or write failed, as the system puts it.
  virtual QString ErrorText() const = 0;
  // Whether an open that failed may succeed at eight bits without parity: a pseudo-terminal that
  // carries a framing of its own refuses others as it opens.
  virtual bool MayOpenAtPlainSettings() const { return true; }

  // Each takes effect at once on the open device; false when the device refuses it.
  virtual bool SetRate(int bitsPerSecond) = 0;
  virtual bool SetDataBits(int bits) = 0;
  virtual bool SetParity(int parityCode) = 0;
  virtual bool SetStopBits(int bits) = 0;
  virtual bool SetHardwareFlow(bool on) = 0;
  virtual bool SetRts(bool raised) = 0;
  virtual bool SetDtr(bool raised) = 0;

  // A pseudo-terminal: no line rate, no framing of its own, no modem lines, and an output queue
  // that always reads 0.
  virtual bool IsPseudoTerminal() = 0;

  // Hands bytes over without blocking: how many the driver took (0 when it is full), or -1 when
  // the line has failed.
  virtual qint64 Write(const char* data, qint64 size) = 0;
  // After a write that was not taken whole: announce roomForOutput once there is room.
  virtual void WatchForRoom() = 0;
  // Bytes taken and not yet passed on, as far as the driver can tell. A USB adapter's buffer and a
  // UART's FIFO are past what it can tell.
  virtual int OutputQueued() = 0;
  // Of the output taken, what a close now would throw away: it would never reach the line.
  virtual int OutputLostByClose() { return OutputQueued(); }

  // Up to max received bytes, asking the system for what it holds rather than waiting for the
  // event loop to bring it.
  virtual QByteArray Read(qint64 max) = 0;
  // Throws away what has been received and not read, here and in the system.
  virtual void FlushInput() = 0;
  // How far the driver reads ahead of Read (0: no limit). Under RTS/CTS a small read-ahead leaves
  // unread input in the system, whose buffer filling drops RTS and holds the machine.
  virtual void SetReadAhead(qint64 bytes) = 0;
  // Whether input left unread holds the sender back, as TCP's window does over a network once the
  // driver stops reading. The component then takes no more while its receive buffer is full,
  // rather than reading everything to look for an Xoff: what a server floods is held at its end.
  virtual bool UnreadInputHoldsSender() const { return false; }
};

}  // namespace quorva
