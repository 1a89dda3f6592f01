#pragma once

#include <QString>

namespace quorva {

// How a lone LF and a lone CR of program text stand in a text widget.
inline constexpr char16_t kDisplayedLoneLf = 0x2028;
inline constexpr char16_t kDisplayedLoneCr = 0x240D;

// Program text keeps its line ends byte for byte, but a text widget knows only one kind of line
// break. On the way into a widget CR LF becomes a line break, a lone LF a line separator
// (U+2028, shown as a break within the line) and a lone CR the visible symbol for a carriage
// return (U+240D), as a control that punches bare CRs shows them; the way back restores them.
QString ToDisplayText(const QString& text);
QString FromDisplayText(const QString& display);

}  // namespace quorva
