#pragma once

#include <cstdint>

#include "sim/Framing.h"
#include "sim/SimTime.h"
#include "sim/UartReceiver.h"
#include "sim/UartTransmitter.h"
#include "sim/Wire.h"

namespace quorva::sim {

class SimLine;

// One end of the cable: a UART at its own framing, with its RTS and DTR outputs. The line moves
// both ends through time in order of their steps; what an end does with what it receives, and
// when flow control lets it send, is for the kind of end to say.
class UartEnd {
 public:
  UartEnd(SimLine& line, const Framing& framing);
  virtual ~UartEnd() = default;
  UartEnd(const UartEnd&) = delete;
  UartEnd& operator=(const UartEnd&) = delete;

  const Framing& GetFraming() const { return framing_; }
  // Applies to the next character sent and to the next start bit received.
  void SetFraming(const Framing& framing) { framing_ = framing; }

  bool RtsOut() const { return rts_; }
  bool DtrOut() const { return dtr_; }

  // The steps the line drives, in this order when they fall on the same instant.
  Ticks NextReceiveStep(Wire& in) const { return receiver_.NextStep(in); }
  void ReceiveStep(Ticks at, Wire& in);
  virtual Ticks NextInnerStep() const { return kNever; }
  virtual void InnerStep(Ticks) {}
  Ticks NextTransmitStep() const;
  void TransmitStep(Ticks at, Wire& out);

 protected:
  virtual void OnReceived(const ReceivedCharacter& character, Ticks at) = 0;
  // Whether flow control lets an ordinary (not urgent) character start now.
  virtual bool MayStart() const = 0;
  virtual void OnStarted(std::uint8_t, bool /*urgent*/) {}

  Ticks Now() const;
  SimLine& Line() const { return line_; }
  UartTransmitter& Transmitter() { return transmitter_; }
  const UartTransmitter& Transmitter() const { return transmitter_; }
  void SetRtsOut(bool raised) { rts_ = raised; }
  void SetDtrOut(bool raised) { dtr_ = raised; }

 private:
  SimLine& line_;
  Framing framing_;
  UartTransmitter transmitter_;
  UartReceiver receiver_;
  bool rts_ = false;
  bool dtr_ = false;
};

}  // namespace quorva::sim
