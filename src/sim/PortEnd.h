#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>

#include "sim/UartEnd.h"

namespace quorva::sim {

// The PC's end of the cable, as the simulated serial component drives it. While the port is
// closed its outputs are low, it sends nothing and what arrives is lost.
//
// Flow control as the component does it: with Xon/Xoff, once an Xoff has arrived no new character
// starts until an Xon does (the one on the wire finishes), and both stay out of the input; with
// RTS/CTS a character starts only while the CNC's RTS (this end's CTS) is raised.
class PortEnd : public UartEnd {
 public:
  enum class Flow { kNone, kXonXoff, kRtsCts };

  PortEnd(SimLine& line, const Framing& framing) : UartEnd(line, framing) {}

  bool IsOpen() const { return open_; }
  void Open();
  // Discards unsent output and unread input.
  void Close();

  // A change of flow control forgets an Xoff received under the old one.
  void SetFlow(Flow flow, std::uint8_t xon, std::uint8_t xoff);
  void SetModemLines(bool dtr, bool rts);
  // The program's component reads its driver out into memory as input arrives, so it loses
  // nothing however long the program leaves it unread; only a flood beyond this is lost here.
  static constexpr int kDefaultInBufferSize = 16 * 1024 * 1024;
  void SetInBufferSize(int size) { inBufferSize_ = size; }

  void Send(std::uint8_t byte);
  // Bytes queued plus the character being shifted out, until its last stop bit has ended.
  int OutCount() const;
  // Bytes queued that have not started yet.
  int Unstarted() const { return Transmitter().Queued(); }
  // Called as each character starts, when a buffer in front of this UART may top it up.
  void SetOnStarted(std::function<void()> onStarted) { onStarted_ = std::move(onStarted); }
  int InCount() const { return static_cast<int>(input_.size()); }
  QByteArray TakeInput();
  void FlushInput() { input_.clear(); }

  bool IsHeldByXoff() const { return heldByXoff_; }
  // Bytes lost because they arrived while the input buffer was full.
  int Overruns() const { return overruns_; }

 protected:
  void OnReceived(const ReceivedCharacter& character, Ticks at) override;
  bool MayStart() const override;
  void OnStarted(std::uint8_t byte, bool urgent) override;

 private:
  bool open_ = false;
  Flow flow_ = Flow::kNone;
  std::uint8_t xon_ = 17;
  std::uint8_t xoff_ = 19;
  bool heldByXoff_ = false;
  QByteArray input_;
  int inBufferSize_ = kDefaultInBufferSize;
  int overruns_ = 0;
  std::function<void()> onStarted_;
};

}  // namespace quorva::sim
