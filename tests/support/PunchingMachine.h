#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QByteArray>
#include <atomic>
#include <thread>

#include "support/PtyPeer.h"

namespace quorva {

// A control punching a program on the master side of a pseudo-terminal as fast as the line takes
// it, in small pieces, on a thread of its own, stopping on every Xoff it gets and going on at the
// Xon. It gives up after 60 s.
class PunchingMachine {
 public:
  PunchingMachine(PtyPeer& peer, QByteArray program);
  ~PunchingMachine();
  PunchingMachine(const PunchingMachine&) = delete;
  PunchingMachine& operator=(const PunchingMachine&) = delete;

  int Xoffs() const { return xoffs_; }

 private:
  void Run();

  PtyPeer& peer_;
  QByteArray program_;
  std::atomic<bool> stop_{false};
  std::atomic<int> xoffs_{0};
  std::thread thread_;
};

}  // namespace quorva

#endif
