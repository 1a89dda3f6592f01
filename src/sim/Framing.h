#pragma once

#include <string>
#include <string_view>

#include "sim/SimTime.h"

namespace quorva {
class SerialComponent;
}

namespace quorva::sim {

enum class Parity { kNone, kEven, kOdd };

// How one UART frames its characters: rate, word length, parity and stop bits.
struct Framing {
  int bitsPerSecond = 9600;
  int dataBits = 8;
  Parity parity = Parity::kNone;
  int stopBits = 1;

  // Reads the usual shorthand, "9600 7E1", "300 8N2" or "115200 8O1". Raises std::invalid_argument
  // for anything else, including a rate that does not divide 115200 bit/s.
  static Framing Of(std::string_view text);

  Ticks BitTicks() const { return TicksPerBit(bitsPerSecond); }
  int ParityBits() const { return parity == Parity::kNone ? 0 : 1; }
  // Start bit, data, parity and stop bits.
  int FrameBits() const { return 1 + dataBits + ParityBits() + stopBits; }
  Ticks FrameTicks() const { return FrameBits() * BitTicks(); }
  // The parity bit that goes with these data bits.
  bool ParityBitFor(unsigned data) const;

  std::string ToString() const;

  bool operator==(const Framing&) const = default;
};

// The framing a serial component is set to.
Framing FramingOf(const SerialComponent& port);

// Sets a serial component's rate, word length, parity and stop bits.
void ApplyFraming(SerialComponent& port, const Framing& framing);

}  // namespace quorva::sim
