#pragma once

#include <QChar>
#include <QLatin1StringView>
#include <optional>

namespace quorva {

// What a received character does to the text on its way into the receive editor.
struct CharacterOutcome {
  // Added to the text waiting to be inserted first: "\r\n", or nothing.
  QLatin1StringView lineEnd;
  // Then the waiting text goes into the editor.
  bool insertPending = false;
  // Then the character itself joins the waiting text (NUL and bytes above 127 never do).
  std::optional<QChar> keep;
};

// The line-end rule of a receive. With Force CR/LF every run of CR and LF, however long and in
// whatever order, becomes one CR LF, which also inserts what waits; without it the characters go
// through as they came, and the first character after a line end inserts what waits before it.
// The state carries over from one chunk to the next, so a run may span them.
class LineEndRule {
 public:
  // A receive starts: no line end seen yet.
  void Restart(bool forceCrLf);
  CharacterOutcome Next(unsigned char code);

 private:
  bool forceCrLf_ = false;
  bool lastWasLineEnd_ = false;
  bool lineEndSeen_ = false;
};

}  // namespace quorva
