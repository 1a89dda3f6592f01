#pragma once

#include <QString>

#include "serial/SerialComponent.h"

namespace quorva {

// A port and its settings as the transfer log names them, "COM1 9600 7E1 XonXoff": the COM
// number, rate and framing the port has now, and the machine's flow setting (MCFLOW) as the
// operator chose it ("None", "XonXoff", "RtsCts", "XonXoff WaitXon", "XonXoff WaitAny").
QString PortSettingsText(const SerialComponent& port, const QString& flowSetting);

// The same without a flow setting (the port scan): "COM2 4800 7E1".
QString PortFramingText(int portIndex, int rateCode, int dataBitsCode, int parityCode,
                        int stopBitsCode);

}  // namespace quorva
