/*
 * A worker thread, started by the constructor and joined by the destructor, alternates between
 * reading flow-control bytes and writing the next piece of the program.
 */
#include "support/PunchingMachine.h"

#ifndef Q_OS_WIN

#include <poll.h>

#include <chrono>

namespace quorva {

PunchingMachine::PunchingMachine(PtyPeer& peer, QByteArray program)
    : peer_(peer), program_(std::move(program)), thread_([this] { Run(); }) {}

PunchingMachine::~PunchingMachine() {
  stop_ = true;
  thread_.join();
}

void PunchingMachine::Run() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  qsizetype sent = 0;
  bool held = false;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    for (const char c : peer_.ReadAvailable()) {
      if (c == '\x13') {
        held = true;
        ++xoffs_;
      }
      if (c == '\x11') held = false;
    }
    // Polling goes on after the last piece, so later Xoffs are still counted; the 2 ms limit keeps
    // stop_ checked.
    if (held || sent == program_.size()) {
      pollfd p{peer_.MasterHandle(), POLLIN, 0};
      poll(&p, 1, 2);
      continue;
    }
    const QByteArray piece = program_.mid(sent, 64);
    if (!peer_.Write(piece, 1000)) continue;
    sent += piece.size();
  }
}

}  // namespace quorva

#endif
