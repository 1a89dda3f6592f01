/*
 * Reads the master on a thread of its own and measures how much still arrives after an XOFF. Run
 * raises xoffDue_ once enough bytes have come in; the XOFF itself goes out when SendXoff is
 * called, which starts a hold. When the line has been quiet for quietMs, Run records the hold and
 * sends XON. The mutex guards the state both sides use.
 */
#include "support/PtyReader.h"

#ifndef Q_OS_WIN

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <chrono>

namespace quorva {

namespace {

constexpr char kXon = 17;
constexpr char kXoff = 19;

void SendFlowByte(int master, char byte) {
  while (::write(master, &byte, 1) == 0) {
  }
}

}  // namespace

PtyReader::PtyReader(PtyPeer& peer, Plan plan) : peer_(peer), plan_(plan) {
  thread_ = std::thread([this] { Run(); });
}

PtyReader::~PtyReader() {
  Stop();
}

void PtyReader::Stop() {
  stop_ = true;
  // After the join the thread is no longer joinable, so Stop may be called again, as the
  // destructor does.
  if (thread_.joinable()) thread_.join();
}

QByteArray PtyReader::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<PtyReader::Hold> PtyReader::Holds() const {
  std::lock_guard lock(mutex_);
  return holds_;
}

void PtyReader::SendXoff(qint64 handedOver) {
  const int master = peer_.MasterHandle();
  std::lock_guard lock(mutex_);
  SendFlowByte(master, kXoff);
  int waiting = 0;
  ::ioctl(master, FIONREAD, &waiting);
  handedAtXoff_ = handedOver;
  receivedAtXoff_ = receivedCount_.load();
  waitingAtXoff_ = waiting;
  handedAtArrival_ = -1;
  // The quiet time starts anew here; otherwise an old lastData_ could end the hold at once.
  lastData_ = std::chrono::steady_clock::now();
  xoffDue_ = false;
  holding_ = true;
  xoffUnderway_ = true;
}

void PtyReader::NoteXoffArrived(qint64 handedOver) {
  std::lock_guard lock(mutex_);
  handedAtArrival_ = handedOver;
  xoffUnderway_ = false;
}

void PtyReader::Run() {
  using Clock = std::chrono::steady_clock;
  const int master = peer_.MasterHandle();
  std::array<char, 65536> chunk{};
  qint64 nextXoffAt = plan_.xoffEvery;
  while (!stop_) {
    // The short timeout keeps stop_ and the quiet time checked when no data comes.
    pollfd readable{master, POLLIN, 0};
    ::poll(&readable, 1, 2);
    const ssize_t got =
        (readable.revents & POLLIN) ? ::read(master, chunk.data(), chunk.size()) : 0;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    if (got > 0) {
      received_.append(chunk.data(), got);
      receivedCount_ = received_.size();
      lastData_ = now;
    }
    const qint64 total = received_.size();
    if (holding_) {
      if (now - lastData_ < std::chrono::milliseconds(plan_.quietMs)) continue;
      // With total 1040, handedAtXoff_ 1000, receivedAtXoff_ 900, waitingAtXoff_ 60 and
      // handedAtArrival_ 1010 this records 40, 80 and 30; the last is -1 if no arrival was noted.
      holds_.push_back({total - handedAtXoff_, total - receivedAtXoff_ - waitingAtXoff_,
                        handedAtArrival_ < 0 ? -1 : total - handedAtArrival_});
      xoffUnderway_ = false;
      // Counted from the end of the hold, so bytes that came during it do not trigger the next
      // one.
      nextXoffAt = total + plan_.xoffEvery;
      holding_ = false;
      SendFlowByte(master, kXon);
    } else if (plan_.xoffEvery > 0 && !xoffDue_ && total >= nextXoffAt) {
      xoffDue_ = true;
    }
  }
}

}  // namespace quorva

#endif
