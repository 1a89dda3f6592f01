#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

#include "common/Rates.h"

namespace quorva {

// An error raised by the serial component: a setting the port refuses, an operation on a closed
// port, a port that has gone away.
class SerialError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Value codes of the serial component.
namespace serial_code {
inline constexpr int kRate150 = 0;  // the lowest rate; the port scan shows it as "150"
inline constexpr int kRate115200 = 10;
inline constexpr int kDataBits7 = 2;
inline constexpr int kDataBits8 = 3;
inline constexpr int kParityNone = 0;
inline constexpr int kParityEven = 1;
inline constexpr int kParityOdd = 2;
inline constexpr int kStopBits1 = 0;
inline constexpr int kStopBits2 = 1;
inline constexpr int kFlowNone = 0;
inline constexpr int kFlowXonXoff = 1;
inline constexpr int kFlowRtsCts = 2;
inline constexpr int kXon = 17;
inline constexpr int kXoff = 19;
}  // namespace serial_code

// The serial communications component the program drives: one instance for the selected machine,
// six more for the port scan. Settings may be changed while the port is open and take effect at
// once. Operations that need an open port raise SerialError on a closed one; so does a setting the
// open port refuses. Reception is polled: the component raises no events.
class SerialComponent {
 public:
  virtual ~SerialComponent() = default;

  int PortIndex() const { return portIndex_; }  // zero-based COM number (COM1 = 0)
  void SetPortIndex(int index);
  int RateCode() const { return rateCode_; }
  void SetRateCode(int code);
  int DataBitsCode() const { return dataBitsCode_; }  // 2 = 7 bits, 3 = 8 bits
  void SetDataBitsCode(int code);
  int ParityCode() const { return parityCode_; }  // 0 none, 1 even, 2 odd
  void SetParityCode(int code);
  int StopBitsCode() const { return stopBitsCode_; }  // 0 = 1 stop bit, 1 = 2 stop bits
  void SetStopBitsCode(int code);
  int FlowMode() const { return flowMode_; }  // 0 none, 1 Xon/Xoff, 2 RTS/CTS
  void SetFlowMode(int mode);
  int XonChar() const { return xonChar_; }
  void SetXonChar(int code) { xonChar_ = code; }
  int XoffChar() const { return xoffChar_; }
  void SetXoffChar(int code) { xoffChar_ = code; }
  int InBufferSize() const { return inBufferSize_; }
  void SetInBufferSize(int size) { inBufferSize_ = size; }
  int InHighLimit() const { return inHighLimit_; }
  void SetInHighLimit(int limit) { inHighLimit_ = limit; }
  int InLimit() const { return inLimit_; }
  void SetInLimit(int limit) { inLimit_ = limit; }

  bool DtrLine() const { return dtr_; }
  void SetDtrLine(bool raised);
  bool RtsLine() const { return rts_; }
  void SetRtsLine(bool raised);

  // True opens (leaving it false, with LastError() telling why, when the port cannot be opened);
  // false closes and discards unsent output.
  virtual bool IsOpen() const = 0;
  virtual void SetOpen(bool open) = 0;
  // Whether an open is under way: a port of a device server on the network counts as not open
  // until its connection stands or fails, and the program goes on meanwhile.
  virtual bool IsOpening() const { return false; }
  // Runs then once, from the event loop, when the open under way settles: IsOpen() tells whether
  // the port opened, LastError() why not. A close before that drops it, as does the next call.
  void WhenOpenSettles(std::function<void()> then) { whenOpenSettles_ = std::move(then); }

  virtual int InCount() = 0;   // received bytes not yet read
  virtual int OutCount() = 0;  // bytes not yet on the wire
  virtual void FlushInput() = 0;
  virtual void SendByte(int code) = 0;
  virtual void SendText(const QByteArray& text) = 0;
  // Moves every received byte into text, replacing what it held; returns the count.
  virtual int ReadInput(QByteArray& text) = 0;

  // Why the last open failed, or what went wrong with the port since (empty when nothing did).
  virtual QString LastError() const = 0;
  // Output that the last close threw away: it never left the program for the line.
  virtual int OutputThrownAwayAtClose() const { return 0; }
  // Whether the other side holds the output now (an Xoff it sent, with Xon/Xoff flow).
  virtual bool OutputHeld() const { return false; }

 protected:
  // Called after a line setting (rate, word length, parity, stop bits, flow) has been stored.
  virtual void ApplyLineSettings() = 0;
  // Called after DTR or RTS has been stored.
  virtual void ApplyModemLines() = 0;
  // Raises SerialError when the port is closed.
  void RequireOpen() const;
  // For an implementation whose open under way has settled: what waits for it, to run once the
  // port is as the open left it.
  std::function<void()> TakeOpenSettled();
  // For an implementation whose open under way has been given up.
  void ForgetOpenSettled() { whenOpenSettles_ = nullptr; }

 private:
  int portIndex_ = 0;
  int rateCode_ = 6;
  int dataBitsCode_ = serial_code::kDataBits8;
  int parityCode_ = serial_code::kParityNone;
  int stopBitsCode_ = serial_code::kStopBits1;
  int flowMode_ = serial_code::kFlowNone;
  int xonChar_ = serial_code::kXon;
  int xoffChar_ = serial_code::kXoff;
  int inBufferSize_ = 1024;
  int inHighLimit_ = 0;
  int inLimit_ = 0;
  bool dtr_ = false;
  bool rts_ = false;
  std::function<void()> whenOpenSettles_;
};

// The time one character takes on the port's line at its rate and framing (start bit, data bits,
// parity bit, stop bits), in seconds; 0 when the rate is unknown.
double CharacterSeconds(const SerialComponent& port);

}  // namespace quorva
