#pragma once

#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <sched.h>
#include <sys/types.h>

namespace quorva::testing_support {

// A machine so busy that the program gets little CPU: while alive, this process runs on one core
// only, at a lower priority (nice 10), and a busy loop in a child process spins on that same
// core. Threads started afterwards inherit both. Available() is false when the system would not
// allow it.
class CpuStarvation {
 public:
  CpuStarvation();
  ~CpuStarvation();
  CpuStarvation(const CpuStarvation&) = delete;
  CpuStarvation& operator=(const CpuStarvation&) = delete;

  bool Available() const { return spinner_ > 0; }

 private:
  cpu_set_t savedCores_{};
  int savedNice_ = 0;
  pid_t spinner_ = -1;
};

}  // namespace quorva::testing_support

#endif
