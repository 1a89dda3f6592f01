/*
 * Converts a framing between shorthand text, the Framing value and the setting codes of a serial
 * component. Of and ToString are the text side, and a framing that Of accepts comes back equal
 * when its ToString text is read again. FramingOf and ApplyFraming are the component side, reading
 * the codes and setting them.
 */
#include "sim/Framing.h"

#include <bit>
#include <charconv>
#include <stdexcept>

#include "serial/SerialComponent.h"

namespace quorva::sim {

namespace {

bool DividesTopRate(int bitsPerSecond) {
  return bitsPerSecond > 0 && 115200 % bitsPerSecond == 0;
}

}  // namespace

Framing Framing::Of(std::string_view text) {
  const auto fail = [&] { return std::invalid_argument("Not a framing: " + std::string(text)); };
  const std::size_t space = text.find(' ');
  // Exactly three characters must follow the first space: "9600 7E1" has it at index 4 and a size
  // of 8. This also makes word[0] to word[2] below valid to read.
  if (space == std::string_view::npos || text.size() != space + 4) throw fail();
  Framing framing;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + space, framing.bitsPerSecond);
  // The number must fill everything before the space. An empty rate or one too large for an int
  // sets error, while "96x0" stops early and fails on end.
  if (error != std::errc() || end != text.data() + space) throw fail();
  if (!DividesTopRate(framing.bitsPerSecond)) throw fail();
  const std::string_view word = text.substr(space + 1);
  if (word[0] != '7' && word[0] != '8') throw fail();
  framing.dataBits = word[0] - '0';
  switch (word[1]) {
    case 'N':
      framing.parity = Parity::kNone;
      break;
    case 'E':
      framing.parity = Parity::kEven;
      break;
    case 'O':
      framing.parity = Parity::kOdd;
      break;
    default:
      throw fail();
  }
  if (word[2] != '1' && word[2] != '2') throw fail();
  framing.stopBits = word[2] - '0';
  return framing;
}

bool Framing::ParityBitFor(unsigned data) const {
  // Bits above the word length must not count. With 7 data bits the mask is 0x7F, so 0xC3 counts
  // as 0x43, which has three ones: even parity then sends a 1 to make four, odd parity a 0.
  const unsigned mask = (1u << dataBits) - 1;
  const bool odd = (std::popcount(data & mask) % 2) != 0;
  return parity == Parity::kEven ? odd : !odd;
}

std::string Framing::ToString() const {
  // Indexed by the value of Parity, so the letters must keep the order of that enum, as must
  // kParityCode in ApplyFraming.
  static constexpr char kParityLetter[] = {'N', 'E', 'O'};
  return std::to_string(bitsPerSecond) + ' ' + std::to_string(dataBits) +
         kParityLetter[static_cast<int>(parity)] + std::to_string(stopBits);
}

Framing FramingOf(const SerialComponent& port) {
  Framing framing;
  framing.bitsPerSecond = BitsPerSecond(port.RateCode());
  framing.dataBits = port.DataBitsCode() == serial_code::kDataBits7 ? 7 : 8;
  framing.parity = port.ParityCode() == serial_code::kParityEven  ? Parity::kEven
                   : port.ParityCode() == serial_code::kParityOdd ? Parity::kOdd
                                                                  : Parity::kNone;
  framing.stopBits = port.StopBitsCode() == serial_code::kStopBits2 ? 2 : 1;
  return framing;
}

void ApplyFraming(SerialComponent& port, const Framing& framing) {
  const int rateCode = RateCodeOf(framing.bitsPerSecond);
  // Tested before the first setter, so a rate without a code leaves the port's settings as they
  // were.
  if (rateCode < 0) {
    throw std::invalid_argument("No rate code for " + std::to_string(framing.bitsPerSecond));
  }
  port.SetRateCode(rateCode);
  port.SetDataBitsCode(framing.dataBits == 7 ? serial_code::kDataBits7 : serial_code::kDataBits8);
  static constexpr int kParityCode[] = {serial_code::kParityNone, serial_code::kParityEven,
                                        serial_code::kParityOdd};
  port.SetParityCode(kParityCode[static_cast<int>(framing.parity)]);
  port.SetStopBitsCode(framing.stopBits == 2 ? serial_code::kStopBits2 : serial_code::kStopBits1);
}

}  // namespace quorva::sim
