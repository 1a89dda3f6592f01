#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "serial/PortNames.h"

namespace quorva {

// The life of the connection to a serial device server under a network port: connecting, keeping
// it a moment after the port closes, taking it back for a reopen, and retiring it. It knows
// nothing of what goes over it; the driver reads and writes its socket.
//
// Nothing here waits. Connecting starts at once and is told from the event loop: the connection
// stands, or it failed with a reason that names the server. It gives up after kConnectSeconds.
// A server that takes one client at a time refuses a new one until it has closed the last, so a
// connection to the server whose last connection is still closing starts once that one has closed
// (or after kClosingSeconds). A target that did not answer is remembered for a moment: the port
// configuration opens, closes and opens again, and a server that has just let one open wait the
// whole time is not waited for a second time straight after.
//
// Kept: a close followed within kReopenSeconds by an open of the same target takes the connection
// back (the port configuration closes and opens again): a server ends a connection by flushing its
// device and opens it again only after a new client's handshake, and what the machine sends in
// between is thrown away. The server's device stays open meanwhile.
//
// Retired: a healthy connection is half-closed, so that what the socket was handed still goes to
// the server, and left until the server has closed its side; a failed one is aborted.
class NetworkConnection {
 public:
  static constexpr int kConnectSeconds = 3;
  static constexpr double kReopenSeconds = 0.5;
  // A server whose last connection is still closing is given this long to finish it.
  static constexpr double kClosingSeconds = 0.5;

  // What the connection tells, from the event loop.
  struct Events {
    // The connection stands.
    std::function<void()> connected;
    // Connecting failed or gave up; the connection is retired.
    std::function<void(const QString& reason)> failed;
    // The server sent something, on a connection that stands or is kept.
    std::function<void()> readyRead;
    // A connection that stood (not kept) was closed by the server or failed; its socket tells
    // how. One that was kept is retired instead, silently.
    std::function<void()> gone;
  };

  NetworkConnection();
  ~NetworkConnection();
  NetworkConnection(const NetworkConnection&) = delete;
  NetworkConnection& operator=(const NetworkConnection&) = delete;

  void SetEvents(Events events) { events_ = std::move(events); }

  // Retires what there was and starts connecting to target; false, with the reason, when the
  // target did not answer a moment ago.
  bool Connect(const PortTarget& target, QString& refusal);
  bool IsConnecting() const { return state_ == State::kConnecting; }
  // Connected and neither kept nor retired; lost or not.
  bool IsConnected() const { return state_ == State::kConnected; }
  bool IsKept() const { return state_ == State::kKept; }
  // The server closed it, it failed, or its user gave it up.
  bool IsLost() const { return lost_; }
  void MarkLost() { lost_ = true; }
  // The socket of a connection that stands or is kept; nullptr otherwise.
  QTcpSocket* Socket() const;
  // How far QTcpSocket reads ahead of its user, now and on the sockets to come.
  void SetReadBufferSize(qint64 bytes);
  qint64 MsSinceConnected() const { return steady_.elapsed() - connectedAt_; }
  QString Target() const { return target_.text; }

  // Keeps a healthy connection for kReopenSeconds, then retires it; false when it cannot be kept.
  bool Keep();
  // Takes the kept connection back for target when it is still healthy; otherwise retires it and
  // gives false.
  bool TakeBack(const QString& target);
  // Gives up the connection, whatever its state.
  void Retire();

 private:
  enum class State { kNone, kWaitingForClose, kConnecting, kConnected, kKept };

  bool LastConnectionClosing() const;
  void CheckLastConnectionClosed();
  void StartConnecting();
  void Wire(QTcpSocket* socket);
  void OnStateChanged(QAbstractSocket::SocketState state);
  void OnError(QAbstractSocket::SocketError error);
  void OnGone();
  void OnConnectTimeout();
  void FailConnecting(const QString& reason);

  Events events_;
  State state_ = State::kNone;
  PortTarget target_;
  std::unique_ptr<QTcpSocket> socket_;
  bool lost_ = false;
  qint64 readBufferSize_ = 0;
  QElapsedTimer steady_;
  qint64 connectedAt_ = 0;  // ms on steady_
  QTimer connectLimit_;
  QTimer keepLimit_;
  QTimer closingLimit_;
  std::vector<QPointer<QTcpSocket>> retired_;
  QString retiredTarget_;
  QString timedOutTarget_;  // the last target that did not answer, when, and what was said
  qint64 timedOutAt_ = 0;
  QString timedOutText_;
};

}  // namespace quorva
