#include "config/KeyRules.h"

namespace quorva {

namespace {

bool IsAsciiLetter(QChar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// A box limited to max characters takes a key while it has room or a selection to replace.
bool HasRoom(int length, int selected, int max) {
  return length - selected < max;
}

}  // namespace

std::optional<QChar> MachineNameKey(QChar typed, int length, int /*selected*/) {
  // Eight characters are the limit even while some of them are selected: the name must fit
  // under the icon and the operator deletes before retyping.
  if (length >= 8) return std::nullopt;
  if (IsAsciiLetter(typed) || IsAsciiDigit(typed) || typed == u' ' || typed == u'-' ||
      typed == u'_') {
    return typed;
  }
  return std::nullopt;
}

std::optional<QChar> PrefixKey(QChar typed, int length, int selected) {
  if (!HasRoom(length, selected, 1)) return std::nullopt;
  if (typed >= u'a' && typed <= u'z') return typed.toUpper();
  if ((typed >= u'!' && typed <= u'&') || (typed >= u'A' && typed <= u'Z')) return typed;
  return std::nullopt;
}

std::optional<QChar> ExtensionKey(QChar typed, int length, int selected) {
  if (!HasRoom(length, selected, 3)) return std::nullopt;
  if (IsAsciiLetter(typed) || IsAsciiDigit(typed)) return typed;
  return std::nullopt;
}

}  // namespace quorva
