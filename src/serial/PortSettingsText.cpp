/*
 * Renders a port's numeric setting codes as one readable line. PortSettingsText takes the port's
 * current codes, has PortFramingText format them, and appends the flow setting in words.
 */
#include "serial/PortSettingsText.h"

#include <array>
#include <utility>

#include "common/Rates.h"

namespace quorva {

namespace {

constexpr std::array<char, 5> kParityLetters{'N', 'E', 'O', 'M', 'S'};
constexpr int kDataBitsOfCodeZero = 5;

const std::array<std::pair<const char*, const char*>, 5> kFlowNames{{
    {"0", "None"},
    {"1", "XonXoff"},
    {"2", "RtsCts"},
    {"3", "XonXoff WaitXon"},
    {"4", "XonXoff WaitAny"},
}};

}  // namespace

QString PortFramingText(int portIndex, int rateCode, int dataBitsCode, int parityCode,
                        int stopBitsCode) {
  // Codes index the letter table, so 1 gives E; one outside it prints as '?', where at() would
  // throw.
  const bool knownParity = parityCode >= 0 && parityCode < static_cast<int>(kParityLetters.size());
  return QStringLiteral("COM%1 %2 %3%4%5")
      .arg(portIndex + 1)
      .arg(BitsPerSecond(rateCode))
      .arg(dataBitsCode + kDataBitsOfCodeZero)
      .arg(QChar::fromLatin1(knownParity ? kParityLetters.at(parityCode) : '?'))
      .arg(stopBitsCode == serial_code::kStopBits2 ? 2 : 1);
}

QString PortSettingsText(const SerialComponent& port, const QString& flowSetting) {
  QString flow = flowSetting;
  for (const auto& [setting, name] : kFlowNames) {
    // A setting that matches no key, such as one already in words, passes through unchanged.
    if (flowSetting == QLatin1String(setting)) flow = QString::fromLatin1(name);
  }
  return PortFramingText(port.PortIndex(), port.RateCode(), port.DataBitsCode(), port.ParityCode(),
                         port.StopBitsCode()) +
         u' ' + flow;
}

}  // namespace quorva
