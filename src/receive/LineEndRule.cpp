/*
 * Decides byte by byte what a receive adds to the waiting text and when that text is inserted;
 * Restart sets the mode and clears the state before the first call of Next.
 */
#include "receive/LineEndRule.h"

namespace quorva {

namespace {

bool IsLineEnd(int code) {
  return code == 10 || code == 13;
}

}  // namespace

void LineEndRule::Restart(bool forceCrLf) {
  forceCrLf_ = forceCrLf;
  lastWasLineEnd_ = false;
  lineEndSeen_ = false;
}

CharacterOutcome LineEndRule::Next(unsigned char code) {
  CharacterOutcome outcome;
  int kept = code;
  if (forceCrLf_) {
    if (!lastWasLineEnd_ && IsLineEnd(code)) {
      lastWasLineEnd_ = true;
      outcome.lineEnd = QLatin1StringView("\r\n");
      outcome.insertPending = true;
    }
    // The run's first byte already gave the pair, so its own bytes all drop: CR CR LF leaves one
    // CR LF.
    if (IsLineEnd(code)) {
      kept = 0;
    } else {
      lastWasLineEnd_ = false;
    }
  } else {
    lastWasLineEnd_ = IsLineEnd(code);
    if (lastWasLineEnd_) lineEndSeen_ = true;
    if (lineEndSeen_ && !lastWasLineEnd_) {
      outcome.insertPending = true;
      lineEndSeen_ = false;
    }
  }
  // NUL and bytes with the top bit set never reach the program text.
  if (kept > 0 && kept < 128) outcome.keep = QChar(kept);
  return outcome;
}

}  // namespace quorva
