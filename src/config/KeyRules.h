#pragma once

#include <QChar>
#include <optional>

namespace quorva {

// What a typed character becomes in a box with a key rule: the character to insert (perhaps
// changed), or nothing when the key is refused. Backspace and the editing keys never reach a rule.
// length counts every character in the box, the selected ones included; selected counts those.

// A machine name (setup dialog and rename box): letters A to Z and a to z, digits, space, "-" and
// "_", and nothing more once the box holds 8 characters.
std::optional<QChar> MachineNameKey(QChar typed, int length, int selected);

// The one-character prefix: "!" to "&" and capitals; small letters become capitals.
std::optional<QChar> PrefixKey(QChar typed, int length, int selected);

// The file name extension of at most 3 characters: letters and digits.
std::optional<QChar> ExtensionKey(QChar typed, int length, int selected);

}  // namespace quorva
