/*
 * Sorts flow control bytes from data in one pass; the last Xon or Xoff decides the result, else
 * held returns unchanged.
 */
#include "serial/XonXoffInput.h"

namespace quorva {

bool TakeXonXoff(QByteArrayView received, char xon, char xoff, bool held, QByteArray& kept) {
  kept.reserve(kept.size() + received.size());
  for (const char byte : received) {
    if (byte == xoff) {
      held = true;
    } else if (byte == xon) {
      held = false;
    } else {
      kept.append(byte);
    }
  }
  return held;
}

}  // namespace quorva
