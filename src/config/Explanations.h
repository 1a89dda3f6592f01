#pragma once

#include <QString>

namespace quorva {

// The settings the setup dialog explains in plain words.
enum class Explanation { FlowControl, BlockEnd, BlockDelay, BlockSpace, MachineName, ForceCrLf };

// The explanation of a setting: its lines joined by CR LF, none after the last.
QString ExplanationText(Explanation which);

}  // namespace quorva
