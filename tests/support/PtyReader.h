#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/PtyPeer.h"

namespace quorva {

// A machine taking a program on the master side of a PtyPeer, on a thread of its own so that
// the component's thread runs as it does in the program. It reads everything as it arrives and
// can hold the sender by Xon/Xoff: after every xoffEvery bytes it asks for an Xoff, which the
// component's thread sends with SendXoff (so that it knows exactly how much the component had
// handed over at that moment); it then waits until nothing more has come for quietMs, notes the
// overrun and sends Xon.
//
// The overrun of one hold is what arrived after the Xoff beyond what the component had already
// handed to its driver when the Xoff was sent: the characters a CNC would have to take after its
// Xoff. A pseudo-terminal can hold tens of KB in the kernel that FIONREAD on the master does not
// count, whenever the kernel worker that moves bytes between the sides lags behind (a loaded
// machine), so a count based on FIONREAD overstates the overrun; it is noted as well.
class PtyReader {
 public:
  struct Plan {
    qint64 xoffEvery = 0;  // 0: never holds the sender
    int quietMs = 20;
  };
  struct Hold {
    qint64 overrun = 0;
    qint64 overrunByMasterCount = 0;  // counted from FIONREAD on the master instead
    // Beyond what the component had handed over when the Xoff reached its driver, leaving out
    // the time the kernel took to carry it there; -1 when that was not noted.
    qint64 overrunAfterArrival = -1;
  };

  PtyReader(PtyPeer& peer, Plan plan);
  explicit PtyReader(PtyPeer& peer) : PtyReader(peer, Plan{}) {}
  ~PtyReader();
  PtyReader(const PtyReader&) = delete;
  PtyReader& operator=(const PtyReader&) = delete;

  // True when the next hold is due; the component's thread then calls SendXoff.
  bool XoffDue() const { return xoffDue_.load(); }
  // Sends Xoff; handedOver is how many bytes the component has given its driver so far.
  void SendXoff(qint64 handedOver);
  // True between SendXoff and NoteXoffArrived.
  bool XoffUnderway() const { return xoffUnderway_.load(); }
  // Notes that the Xoff has reached the component's driver, when it had handed over so much.
  void NoteXoffArrived(qint64 handedOver);

  qint64 ReceivedCount() const { return receivedCount_.load(); }
  QByteArray Received() const;
  std::vector<Hold> Holds() const;  // one entry per finished hold
  void Stop();

 private:
  void Run();

  PtyPeer& peer_;
  Plan plan_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> xoffDue_{false};
  std::atomic<bool> holding_{false};
  std::atomic<bool> xoffUnderway_{false};
  std::atomic<qint64> receivedCount_{0};
  mutable std::mutex mutex_;
  QByteArray received_;
  std::vector<Hold> holds_;
  qint64 handedAtXoff_ = 0;                         // under mutex_
  qint64 receivedAtXoff_ = 0;                       // under mutex_
  qint64 waitingAtXoff_ = 0;                        // under mutex_
  qint64 handedAtArrival_ = -1;                     // under mutex_
  std::chrono::steady_clock::time_point lastData_;  // under mutex_
  std::thread thread_;
};

}  // namespace quorva

#endif
