#include "support/CpuStarvation.h"

#ifdef Q_OS_LINUX

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorva::testing_support {

CpuStarvation::CpuStarvation() {
  if (sched_getaffinity(0, sizeof(savedCores_), &savedCores_) != 0) return;
  int core = 0;
  while (core < CPU_SETSIZE && !CPU_ISSET(core, &savedCores_)) ++core;
  if (core == CPU_SETSIZE) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  if (sched_setaffinity(0, sizeof(one), &one) != 0) return;

  spinner_ = fork();
  if (spinner_ == 0) {
    // The child inherited the single core; it only spins until it is killed.
    volatile unsigned long spins = 0;
    for (;;) spins = spins + 1;
  }
  errno = 0;
  savedNice_ = getpriority(PRIO_PROCESS, 0);
  setpriority(PRIO_PROCESS, 0, savedNice_ + 10);
}

CpuStarvation::~CpuStarvation() {
  if (spinner_ > 0) {
    kill(spinner_, SIGKILL);
    waitpid(spinner_, nullptr, 0);
  }
  setpriority(PRIO_PROCESS, 0, savedNice_);  // only root may raise it again; harmless otherwise
  sched_setaffinity(0, sizeof(savedCores_), &savedCores_);
}

}  // namespace quorva::testing_support

#endif
