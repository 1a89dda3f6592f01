#pragma once

#include <functional>

namespace quorva::testing_support {

// Lets the program's events run (through the clock's Idle) until done() holds; false once limitMs
// have passed in real time. For tests on real ports, sockets and processes, where nothing can be
// stepped.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 30'000);

}  // namespace quorva::testing_support
