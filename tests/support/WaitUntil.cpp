/*
 * Tests done() before the elapsed time in each pass, so a condition that already holds succeeds
 * even with limitMs zero.
 */
#include "support/WaitUntil.h"

#include <QElapsedTimer>

#include "common/Clock.h"

namespace quorva::testing_support {

bool WaitUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (!done()) {
    if (elapsed.elapsed() > limitMs) return false;
    TheClock().Idle();
  }
  return true;
}

}  // namespace quorva::testing_support
