/*
 * Runs one TCP connection at a time as a state machine, moved on by the socket's signals, three
 * single-shot timers and the owner's calls. Connect starts an attempt, or first waits for the
 * previous connection to the same target to close; the outcome comes through the events. Keep and
 * TakeBack park a standing connection and resume it without a new handshake. Every way out goes
 * through Retire, which cuts the socket off from the handlers here and leaves it in retired_ to
 * finish closing.
 */
#include "serial/NetworkConnection.h"

#include <algorithm>

#include "common/Logging.h"
#include "serial/NetworkSocket.h"

namespace quorva {

namespace {

constexpr qint64 kTimeoutRememberedMs = 1000;

int Ms(double seconds) {
  return static_cast<int>(seconds * 1000);
}

}  // namespace

NetworkConnection::NetworkConnection() {
  steady_.start();
  // Precise: a coarse timer may end a limit up to a twentieth early.
  for (QTimer* limit : {&connectLimit_, &keepLimit_, &closingLimit_}) {
    limit->setSingleShot(true);
    limit->setTimerType(Qt::PreciseTimer);
  }
  QObject::connect(&connectLimit_, &QTimer::timeout, [this] { OnConnectTimeout(); });
  QObject::connect(&keepLimit_, &QTimer::timeout, [this] {
    if (state_ != State::kKept) return;
    qCDebug(lcSerial).noquote() << "disconnecting from" << target_.text;
    Retire();
  });
  QObject::connect(&closingLimit_, &QTimer::timeout, [this] {
    if (state_ == State::kWaitingForClose) StartConnecting();
  });
}

NetworkConnection::~NetworkConnection() {
  // Cleared first, so that nothing is told to the owner during the teardown.
  events_ = {};
  Retire();
  // Sockets the event loop has already deleted read as null here. A stateChanged raised by a
  // deletion at most posts a call bound to closingLimit_, which is gone before that could run.
  for (const QPointer<QTcpSocket>& socket : retired_) delete socket.data();
}

QTcpSocket* NetworkConnection::Socket() const {
  return state_ == State::kConnected || state_ == State::kKept ? socket_.get() : nullptr;
}

void NetworkConnection::SetReadBufferSize(qint64 bytes) {
  readBufferSize_ = bytes;
  if (socket_) socket_->setReadBufferSize(bytes);
}

bool NetworkConnection::Connect(const PortTarget& target, QString& refusal) {
  // Must come before target_ is replaced: Retire notes the old target as the one still closing.
  Retire();
  target_ = target;
  lost_ = false;
  // After a timeout at 5000 ms, a call at 5400 is refused with the same text, and one at 6000
  // tries again.
  if (target.text == timedOutTarget_ && steady_.elapsed() - timedOutAt_ < kTimeoutRememberedMs) {
    refusal = timedOutText_;
    return false;
  }
  if (LastConnectionClosing()) {
    state_ = State::kWaitingForClose;
    closingLimit_.start(Ms(kClosingSeconds));
    return true;
  }
  StartConnecting();
  return true;
}

// Sockets that were aborted are already unconnected and do not count, so only a clean close still
// in progress makes a new attempt wait.
bool NetworkConnection::LastConnectionClosing() const {
  return std::any_of(retired_.begin(), retired_.end(), [this](const QPointer<QTcpSocket>& s) {
    return !s.isNull() && retiredTarget_ == target_.text &&
           s->state() != QAbstractSocket::UnconnectedState;
  });
}

// Arrives as a posted call, by which time the limit may have started the attempt or the owner
// given it up; hence the look at state_.
void NetworkConnection::CheckLastConnectionClosed() {
  if (state_ == State::kWaitingForClose && !LastConnectionClosing()) StartConnecting();
}

void NetworkConnection::StartConnecting() {
  closingLimit_.stop();
  // Called from a timer or a posted call, never from a retired socket's own signal.
  for (const QPointer<QTcpSocket>& socket : retired_) delete socket.data();
  retired_.clear();
  state_ = State::kConnecting;
  socket_ = std::make_unique<QTcpSocket>();
  socket_->setReadBufferSize(readBufferSize_);
  Wire(socket_.get());
  connectLimit_.start(kConnectSeconds * 1000);
  // Stays last: an attempt that fails at once can run FailConnecting inside this call, and socket_
  // is then empty.
  socket_->connectToHost(target_.host, target_.port);
}

void NetworkConnection::Wire(QTcpSocket* socket) {
  QObject::connect(socket, &QAbstractSocket::stateChanged, socket,
                   [this](QAbstractSocket::SocketState state) { OnStateChanged(state); });
  QObject::connect(socket, &QIODevice::readyRead, socket, [this] {
    if (state_ == State::kConnected || state_ == State::kKept) {
      if (events_.readyRead) events_.readyRead();
    }
  });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { OnGone(); });
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                   [this](QAbstractSocket::SocketError error) { OnError(error); });
}

void NetworkConnection::OnStateChanged(QAbstractSocket::SocketState state) {
  if (state_ != State::kConnecting) return;
  // This and OnError can both see the same failure. The first one retires the socket, which
  // disconnects the other, so failed is called once.
  if (state == QAbstractSocket::UnconnectedState) {
    FailConnecting(socket_->errorString());
    return;
  }
  if (state != QAbstractSocket::ConnectedState) return;
  connectLimit_.stop();
  state_ = State::kConnected;
  connectedAt_ = steady_.elapsed();
  socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  network_socket::Tune(socket_->socketDescriptor());
  // Comes after the state and the socket options are set: the handler may write at once, and may
  // also retire the connection.
  if (events_.connected) events_.connected();
}

void NetworkConnection::OnError(QAbstractSocket::SocketError error) {
  if (state_ == State::kConnecting) {
    FailConnecting(error == QAbstractSocket::ConnectionRefusedError
                       ? QStringLiteral("%1:%2 refused the connection: no device server listens "
                                        "there")
                             .arg(target_.host)
                             .arg(target_.port)
                       : socket_->errorString());
    return;
  }
  // A wait of the driver's own for bytes that were not there is no failure.
  if (error != QAbstractSocket::SocketTimeoutError) OnGone();
}

void NetworkConnection::OnGone() {
  // One failure can raise both errorOccurred and disconnected. While connected, it is the gone
  // handler's call of MarkLost that makes the second one stop here.
  if (lost_) return;
  if (state_ == State::kKept) {
    // Gone while the port was closed: the next open connects afresh.
    lost_ = true;
    // With lost_ set, Retire aborts the socket instead of half-closing it.
    Retire();
    return;
  }
  if (state_ == State::kConnected && events_.gone) events_.gone();
}

void NetworkConnection::OnConnectTimeout() {
  if (state_ != State::kConnecting) return;
  const QString reason = QStringLiteral("%1:%2 did not answer within %3 s")
                             .arg(target_.host)
                             .arg(target_.port)
                             .arg(kConnectSeconds);
  // Noted before the failure is told, so that a Connect made from the failed handler already finds
  // it. Other failures, such as a refusal, are not remembered.
  timedOutTarget_ = target_.text;
  timedOutText_ = reason;
  timedOutAt_ = steady_.elapsed();
  FailConnecting(reason);
}

void NetworkConnection::FailConnecting(const QString& reason) {
  // Before the event: a handler that connects again would otherwise have its new attempt retired
  // on return.
  Retire();
  if (events_.failed) events_.failed(reason);
}

bool NetworkConnection::Keep() {
  // On false nothing has changed, and the caller still has to retire the connection.
  if (state_ != State::kConnected || lost_ || socket_->state() != QAbstractSocket::ConnectedState) {
    return false;
  }
  state_ = State::kKept;
  keepLimit_.start(Ms(kReopenSeconds));
  qCDebug(lcSerial).noquote() << "closed; the connection to" << target_.text
                              << "is kept a moment for a reopen";
  return true;
}

bool NetworkConnection::TakeBack(const QString& target) {
  // A connection that is not kept is left as it is; only a kept one that does not fit is retired.
  if (state_ != State::kKept) return false;
  if (target != target_.text || lost_ || socket_->state() != QAbstractSocket::ConnectedState) {
    Retire();
    return false;
  }
  keepLimit_.stop();
  state_ = State::kConnected;
  return true;
}

void NetworkConnection::Retire() {
  connectLimit_.stop();
  keepLimit_.stop();
  closingLimit_.stop();
  // Read before state_ is reset, since it decides between half-close and abort below.
  const bool stood = state_ == State::kConnected || state_ == State::kKept;
  state_ = State::kNone;
  if (!socket_) return;
  QTcpSocket* socket = socket_.release();
  // Must precede the abort, whose signals would otherwise come back into OnStateChanged and
  // OnGone.
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  const bool closeCleanly = stood && !lost_ && socket->state() == QAbstractSocket::ConnectedState;
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const QPointer<QTcpSocket>& s) { return s.isNull(); }),
                 retired_.end());
  retired_.push_back(socket);
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  if (closeCleanly) {
    // Half-closed until the server has closed its side; what it still sends is not wanted.
    retiredTarget_ = target_.text;
    // 0 lifts the limit on reading ahead: with a full buffer the socket would stop reading and not
    // notice the server's close.
    socket->setReadBufferSize(0);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
    // A connection waiting for this one to close looks again, from the event loop: the socket may
    // be deleted there.
    QObject::connect(socket, &QAbstractSocket::stateChanged, &closingLimit_, [this] {
      // Both the connection and the posted call are bound to closingLimit_, so neither uses this
      // object after it is gone.
      QTimer::singleShot(0, &closingLimit_, [this] { CheckLastConnectionClosed(); });
    });
    network_socket::HalfClose(socket->socketDescriptor());
  } else {
    // Never deleted here: this may run inside one of the socket's own signals.
    socket->abort();
    // An attempt that never connected raises no disconnected signal, so deletion is asked for here
    // too; asking twice does no harm.
    socket->deleteLater();
  }
}

}  // namespace quorva
