#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "sim/UartEnd.h"

namespace quorva::sim {

// How a control holds the PC back when its receive buffer fills.
enum class CncPacing { kNone, kXonXoff, kRts };

// How a control holds the line when told to.
enum class HoldBy { kXoff, kRts };

// A byte as the control's UART took it off the line, with its virtual arrival time (its stop-bit
// sample) and what became of it.
struct ReceivedByte {
  enum class Fate { kBuffered, kLost, kFlowControl };

  std::uint8_t value = 0;
  Ticks at = 0;
  Fate fate = Fate::kBuffered;
  bool framingError = false;
  bool parityError = false;
};

// The machine tool's control at the far end of the cable. Out of the box it takes everything into
// an unlimited buffer at once, ignores Xon/Xoff and its CTS, and keeps RTS and DTR raised; the
// setters below make it the machine a test needs, e.g. a drip-feeding control at 9600 7E1 with a
// 256-byte buffer that it empties at 100 bytes/s, holding the PC by Xoff above 200 bytes:
//
//   cnc.Buffer(256, 200, 50).ReadsAt(100).PacesBy(CncPacing::kXonXoff);
class VirtualCnc : public UartEnd {
 public:
  static constexpr std::uint8_t kXon = 17;
  static constexpr std::uint8_t kXoff = 19;

  VirtualCnc(SimLine& line, const Framing& framing);

  // Its receive buffer holds size bytes; a byte arriving while it is full is lost (an overrun).
  // When pacing, the control holds the PC once more than highMark bytes wait and releases it once
  // fewer than lowMark do. It reads nothing out of the buffer until ReadsAt says how fast.
  VirtualCnc& Buffer(int size, int highMark, int lowMark);
  // The control takes bytes out of its buffer at this speed while any wait; 0 takes none.
  VirtualCnc& ReadsAt(int bytesPerSecond);
  // The control takes every byte as it arrives: its buffer never fills.
  VirtualCnc& ReadsInstantly();
  VirtualCnc& PacesBy(CncPacing pacing);
  // Whether it stops sending on the PC's Xoff and goes on at its Xon (both then stay out of its
  // buffer). A slow control starts up to reactionCharacters more characters after the Xoff.
  VirtualCnc& ObeysXoff(bool obeys, int reactionCharacters = 0);
  // Whether it sends only while the PC's RTS (its CTS) is raised.
  VirtualCnc& ObeysCts(bool obeys);

  // Holds the PC until Release: an Xoff (ahead of anything else queued), or its RTS dropped.
  void Hold(HoldBy by);
  // Ends every hold that Hold began; an Xoff it sent is followed by an Xon unless its buffer
  // still holds the PC.
  void Release();
  // Hold now and Release when the time has passed on the line.
  void HoldFor(int ms, HoldBy by);

  // Sends bytes at its own framing, after whatever it is already sending.
  void Send(const QByteArray& bytes);
  // The start signal of a control that says "ready": a lone Xon.
  void SendStartSignal();
  // Punches a program out, once, or over and over until StopSending.
  void Punch(const QByteArray& text, bool repeat = false);
  // Forgets what it has not sent yet and stops repeating; the character on the wire finishes.
  void StopSending();

  const std::vector<ReceivedByte>& Received() const { return received_; }
  // Every byte that arrived, in order, lost or kept.
  QByteArray ReceivedBytes() const;
  // The bytes that went into its buffer: neither lost nor taken as flow control.
  QByteArray KeptBytes() const;
  void ClearReceived() { received_.clear(); }
  int Buffered() const { return buffered_; }
  int Overruns() const { return overruns_; }
  int XoffsSent() const { return xoffsSent_; }
  // Bytes it has queued and not yet started to send.
  int Unsent() const { return Transmitter().Queued(); }
  // Ordinary characters it has started to send (its own Xon and Xoff not counted).
  int CharactersSent() const { return charactersSent_; }
  // Whether the PC has stopped it by Xoff (when it obeys Xoff).
  bool IsHeldByXoff() const { return heldByXoff_; }

  Ticks NextInnerStep() const override;
  void InnerStep(Ticks at) override;

 protected:
  void OnReceived(const ReceivedCharacter& character, Ticks at) override;
  bool MayStart() const override;
  void OnStarted(std::uint8_t byte, bool urgent) override;

 private:
  void Take(ReceivedByte& record);
  void UpdateHolds();

  // Receiving.
  int bufferSize_ = 0;  // 0: unlimited
  int highMark_ = 0;
  int lowMark_ = 0;
  bool readsInstantly_ = true;
  Ticks readInterval_ = 0;  // 0: reads nothing
  Ticks nextReadAt_ = 0;
  int buffered_ = 0;
  int overruns_ = 0;
  std::vector<ReceivedByte> received_;

  // Holding the PC.
  CncPacing pacing_ = CncPacing::kNone;
  bool bufferHolds_ = false;
  bool heldByTest_ = false;
  HoldBy testHold_ = HoldBy::kXoff;
  bool xoffOut_ = false;
  int xoffsSent_ = 0;

  // Sending.
  bool obeysXoff_ = false;
  int xoffReaction_ = 0;
  bool obeysCts_ = false;
  bool heldByXoff_ = false;
  int sentSinceXoff_ = 0;
  QByteArray punchText_;
  bool repeating_ = false;
  int charactersSent_ = 0;

  std::multimap<Ticks, std::function<void()>> timers_;
};

}  // namespace quorva::sim
