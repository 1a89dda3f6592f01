#include "serial/NetworkSerialDriver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "common/Logging.h"
#include "serial/NetworkSocket.h"
#include "serial/ReceiveLimits.h"
#include "serial/SerialComponent.h"

namespace quorva {

namespace {

// A raw TCP port is given at most this much that the server has not yet acknowledged: a few
// blocks, so that short blocks flow while the server's acknowledgements are on their way (nothing
// announces one: a sender that waits for one waits for the component's next poll of the port), and
// a server that has stopped taking data is not handed more than that.
constexpr int kRawInFlight = 256;
// A server whose last connection is still closing is given this long to finish it.
constexpr double kClosingSeconds = 0.5;
// After connecting, a Telnet server is given this long to greet (or to close at once, saying why,
// as one does whose port another client holds); its first words end the wait.
constexpr double kGreetingSeconds = 0.2;
// What a server says in its first seconds is kept to tell why it closed at once.
constexpr qsizetype kFirstWords = 80;
constexpr qint64 kFirstWordsMs = 2000;
constexpr qint64 kTimeoutRememberedMs = 1000;

// What the driver holds of a server's input, read and not yet taken by the component, and what
// QTcpSocket reads from the system ahead of that: at most one receive buffer of the component
// each. The component stops taking input while its own buffer is full, so past these bounds the
// driver stops reading and TCP's window holds the server back, as a full driver's RTS holds a
// control: a server that floods takes no more of the program's memory than three receive buffers,
// and nothing read is thrown away for it. A receive buffer is over half a second of the fastest
// line (8192 bytes at 115200 bit/s), so a server that passes on a real control's output is never
// held by these, only by the receive's own Xoff and RTS.
constexpr qint64 kInputBound = ReceiveLimits::kBufferSize;

// What may wait in QTcpSocket because the system's socket buffer is full. What the component
// hands over runs within milliseconds of the line over RFC 2217, and a raw TCP port has at most
// kRawInFlight unacknowledged; the Telnet commands and answers are a few bytes each. So the
// system's buffer (tens of kilobytes at least) takes everything a working server is sent, and
// bytes wait here only when the server has read nothing for a long time: 64 KB is over five
// seconds of the fastest line (115200 bit/s) beyond that. A server that sends option requests
// without end and never reads the answers is cut off here rather than filling the memory.
constexpr qint64 kUnsentBound = 64 * 1024;

double CharacterTime(const LineSettings& settings) {
  if (settings.bitsPerSecond <= 0) return 0;
  return static_cast<double>(FrameBits(settings)) / settings.bitsPerSecond;
}

QString Printable(const QByteArray& words) {
  QString text;
  for (const char c : words) {
    if (c >= 32 && c < 127)
      text += QLatin1Char(c);
    else if (c == '\r' || c == '\n')
      text += QLatin1Char(' ');
  }
  return text.simplified();
}

}  // namespace

NetworkSerialDriver::NetworkSerialDriver() {
  steady_.start();
}

NetworkSerialDriver::~NetworkSerialDriver() {
  events_ = {};
  Close();
  if (parked_) Retire();
  for (const QPointer<QTcpSocket>& socket : retired_) delete socket.data();
}

bool NetworkSerialDriver::Open(int portIndex, const LineSettings& settings) {
  return OpenTarget(PortTargetForPort(portIndex), settings);
}

bool NetworkSerialDriver::OpenTarget(const PortTarget& target, const LineSettings& settings) {
  if (parked_) {
    if (target.text == target_.text && !lost_ &&
        socket_->state() == QAbstractSocket::ConnectedState) {
      return Reopen(settings);
    }
    Retire();
  }
  Close();
  target_ = target;
  settings_ = settings;
  errorText_.clear();
  lost_ = false;
  heardFromServer_ = false;
  comPortRefusalNoted_ = false;
  input_.clear();
  firstWords_.clear();
  telnet_ = TelnetSession();
  held_ = false;
  heldBytes_ = 0;
  ctsSeenUp_ = false;
  serverLine_.Reset();
  serverLine_.SetCharacterTime(IsTelnet() ? CharacterTime(settings) : 0);
  rawInFlightAtMost_ = kRawInFlight;  // unknown: the socket is asked before the first write
  if (!target.IsNetwork()) {
    errorText_ = QStringLiteral("%1 is no network port").arg(target.text);
    return false;
  }
  if (!target.problem.isEmpty()) {
    errorText_ = target.problem;
    return false;
  }
  // The port configuration opens, closes and opens again: a server that has just let one open
  // wait the whole time is not waited for a second time straight after.
  if (target.text == timedOutTarget_ && steady_.elapsed() - timedOutAt_ < kTimeoutRememberedMs) {
    errorText_ = timedOutText_;
    return false;
  }
  WaitForRetiredSockets();

  socket_ = std::make_unique<QTcpSocket>();
  QTcpSocket* socket = socket_.get();
  socket->setReadBufferSize(InputBound());
  Wire(socket);

  opening_ = true;
  socket->connectToHost(target.host, target.port);
  const bool settled = WaitFor(
      [socket] {
        return socket->state() == QAbstractSocket::ConnectedState ||
               socket->state() == QAbstractSocket::UnconnectedState;
      },
      kConnectSeconds);
  if (socket->state() != QAbstractSocket::ConnectedState) {
    opening_ = false;
    errorText_ = !settled ? QStringLiteral("%1:%2 did not answer within %3 s")
                                .arg(target.host)
                                .arg(target.port)
                                .arg(kConnectSeconds)
                 : socket->error() == QAbstractSocket::ConnectionRefusedError
                     ? QStringLiteral(
                           "%1:%2 refused the connection: no device server listens "
                           "there")
                           .arg(target.host)
                           .arg(target.port)
                     : socket->errorString();
    if (!settled) {
      timedOutTarget_ = target.text;
      timedOutText_ = errorText_;
      timedOutAt_ = steady_.elapsed();
    }
    Retire();
    return false;
  }

  connected_ = true;
  connectedAt_ = steady_.elapsed();
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  network_socket::Tune(socket->socketDescriptor());
  if (IsTelnet()) {
    SendWire(telnet_.Greeting());
    SendSettings(settings);
    WaitFor([this] { return lost_ || heardFromServer_; }, kGreetingSeconds);
  }
  opening_ = false;
  if (lost_) {
    Retire();
    return false;
  }
  qCInfo(lcSerial).noquote() << "connected to" << target_.text;
  return true;
}

void NetworkSerialDriver::Wire(QTcpSocket* socket) {
  const auto wake = [this] {
    if (waiting_ != nullptr) waiting_->quit();
  };
  QObject::connect(socket, &QAbstractSocket::stateChanged, socket, wake);
  QObject::connect(socket, &QIODevice::readyRead, socket, [this, wake] {
    OnReadyRead();
    wake();
  });
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { OnGone(); });
  QObject::connect(socket, &QAbstractSocket::errorOccurred, socket,
                   [this](QAbstractSocket::SocketError error) {
                     // A wait of our own for bytes that were not there is no failure.
                     if (error != QAbstractSocket::SocketTimeoutError) OnGone();
                   });
}

bool NetworkSerialDriver::WaitFor(const std::function<bool()>& done, double seconds) {
  const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000));
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  QEventLoop* outer = waiting_;
  waiting_ = &loop;
  while (!done() && !deadline.hasExpired()) {
    limit.start(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    // Window events run (the window is repainted), clicks and keys wait until the open is over.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  waiting_ = outer;
  return done();
}

void NetworkSerialDriver::SendSettings(const LineSettings& settings) {
  SendCommand(TelnetSession::SetBaudRate(static_cast<quint32>(settings.bitsPerSecond)));
  SendCommand(TelnetSession::SetDataSize(settings.dataBits));
  SendCommand(TelnetSession::SetParity(settings.parityCode));
  SendCommand(TelnetSession::SetStopSize(settings.stopBits));
  SendFlowControl(settings.hardwareFlow);
}

void NetworkSerialDriver::SendFlowControl(bool hardware) {
  SendCommand(TelnetSession::SetControl(hardware ? TelnetSession::kOutboundHardwareFlow
                                                 : TelnetSession::kOutboundNoFlow));
  SendCommand(TelnetSession::SetControl(hardware ? TelnetSession::kInboundHardwareFlow
                                                 : TelnetSession::kInboundNoFlow));
}

void NetworkSerialDriver::SendCommand(const QByteArray& command) {
  if (IsTelnet() && connected_ && !lost_ && !parked_) SendWire(command);
}

void NetworkSerialDriver::SendWire(const QByteArray& bytes) {
  if (!socket_ || lost_ || bytes.isEmpty()) return;
  qint64 sent = 0;
  if (socket_->bytesToWrite() == 0 && socket_->state() == QAbstractSocket::ConnectedState) {
    // Nothing of ours waits in QTcpSocket, so what the system takes now goes out in order.
    sent = std::max<qint64>(
        0, network_socket::Send(socket_->socketDescriptor(), bytes.constData(), bytes.size()));
    if (sent == bytes.size()) return;
  }
  const QByteArrayView rest = QByteArrayView(bytes).sliced(sent);
  // A failing write or flush ends in the socket's error signal, whose handling may give up the
  // connection: the socket stays alive until the event loop deletes it, socket_ does not.
  QTcpSocket* socket = socket_.get();
  if (socket->write(rest.data(), rest.size()) != rest.size()) {
    errorText_ = socket->errorString();
    return;
  }
  socket->flush();
  if (socket_.get() != socket || lost_) return;
  if (socket_->bytesToWrite() > kUnsentBound) {
    Lose(QStringLiteral("the device server takes nothing of what is sent to it (%1 bytes wait)")
             .arg(socket_->bytesToWrite()));
  }
}

void NetworkSerialDriver::Lose(const QString& reason) {
  if (lost_) return;
  lost_ = true;
  errorText_ = reason;
  qCInfo(lcSerial).noquote() << target_.text << "lost:" << reason;
  // Told from the event loop: this is reached from inside the component's own calls.
  QTcpSocket* socket = socket_.get();
  QTimer::singleShot(0, socket, [this, socket, reason] {
    if (socket_.get() != socket) return;
    if (parked_) {
      Retire();
    } else if (!opening_ && events_.lineLost) {
      ++signalDepth_;
      events_.lineLost(reason);
      --signalDepth_;
    }
  });
}

void NetworkSerialDriver::Close() {
  if (!socket_ || parked_) return;
  if (opening_) {
    // Asked from a window event while connecting: the open gives up and closes.
    lost_ = true;
    if (waiting_ != nullptr) waiting_->quit();
    return;
  }
  // Unsent output is thrown away: what the server still holds for the device too.
  SendCommand(
      TelnetSession::Command(TelnetSession::kPurgeData,
                             QByteArray(1, static_cast<char>(TelnetSession::kPurgeTowardsDevice))));
  if (Park()) return;
  qCDebug(lcSerial).noquote() << "disconnecting from" << target_.text;
  Retire();
}

bool NetworkSerialDriver::Park() {
  if (!connected_ || lost_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
  parked_ = true;
  input_.clear();
  held_ = false;
  heldBytes_ = 0;
  const int parking = ++parkings_;
  QTimer::singleShot(static_cast<int>(kReopenSeconds * 1000), socket_.get(), [this, parking] {
    if (!parked_ || parking != parkings_) return;
    qCDebug(lcSerial).noquote() << "disconnecting from" << target_.text;
    Retire();
  });
  qCDebug(lcSerial).noquote() << "closed; the connection to" << target_.text
                              << "is kept a moment for a reopen";
  return true;
}

bool NetworkSerialDriver::Reopen(const LineSettings& settings) {
  parked_ = false;
  ++parkings_;
  settings_ = settings;
  errorText_.clear();
  input_.clear();
  serverLine_.Reset();
  serverLine_.SetCharacterTime(IsTelnet() ? CharacterTime(settings) : 0);
  rawInFlightAtMost_ = kRawInFlight;  // unknown: the socket is asked before the first write
  socket_->setReadBufferSize(InputBound());
  if (IsTelnet()) SendSettings(settings);
  UpdateHold();  // the server may have asked to suspend our output meanwhile
  qCDebug(lcSerial).noquote() << "opened again on the kept connection to" << target_.text;
  return true;
}

void NetworkSerialDriver::Retire() {
  if (!socket_) return;
  QTcpSocket* socket = socket_.release();
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  parked_ = false;
  const bool closeCleanly =
      connected_ && !lost_ && socket->state() == QAbstractSocket::ConnectedState;
  connected_ = false;
  input_.clear();
  held_ = false;
  heldBytes_ = 0;
  retired_.erase(std::remove_if(retired_.begin(), retired_.end(),
                                [](const QPointer<QTcpSocket>& s) { return s.isNull(); }),
                 retired_.end());
  retired_.push_back(socket);
  QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  if (closeCleanly) {
    // Half-closed until the server has closed its side; what it still sends is not wanted.
    retiredTarget_ = target_.text;
    socket->setReadBufferSize(0);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket] { socket->readAll(); });
    QObject::connect(socket, &QAbstractSocket::stateChanged, socket, [this] {
      if (waiting_ != nullptr) waiting_->quit();
    });
    network_socket::HalfClose(socket->socketDescriptor());
  } else {
    // Never deleted here: this may run inside one of the socket's own signals.
    socket->abort();
    socket->deleteLater();
  }
}

void NetworkSerialDriver::WaitForRetiredSockets() {
  const auto closing = [this] {
    return std::any_of(retired_.begin(), retired_.end(), [this](const QPointer<QTcpSocket>& s) {
      return !s.isNull() && retiredTarget_ == target_.text &&
             s->state() != QAbstractSocket::UnconnectedState;
    });
  };
  if (closing()) WaitFor([&] { return !closing(); }, kClosingSeconds);
  for (const QPointer<QTcpSocket>& socket : retired_) delete socket.data();
  retired_.clear();
}

bool NetworkSerialDriver::IsOpen() const {
  return socket_ != nullptr && connected_ && !opening_ && !parked_;
}

bool NetworkSerialDriver::SetRate(int bitsPerSecond) {
  settings_.bitsPerSecond = bitsPerSecond;
  UpdateLineTime();
  SendCommand(TelnetSession::SetBaudRate(static_cast<quint32>(bitsPerSecond)));
  return true;
}

bool NetworkSerialDriver::SetDataBits(int bits) {
  settings_.dataBits = bits;
  UpdateLineTime();
  SendCommand(TelnetSession::SetDataSize(bits));
  return true;
}

bool NetworkSerialDriver::SetParity(int parityCode) {
  settings_.parityCode = parityCode;
  UpdateLineTime();
  SendCommand(TelnetSession::SetParity(parityCode));
  return true;
}

bool NetworkSerialDriver::SetStopBits(int bits) {
  settings_.stopBits = bits;
  UpdateLineTime();
  SendCommand(TelnetSession::SetStopSize(bits));
  return true;
}

bool NetworkSerialDriver::SetHardwareFlow(bool on) {
  settings_.hardwareFlow = on;
  SendFlowControl(on);
  UpdateHold();
  return true;
}

bool NetworkSerialDriver::SetRts(bool raised) {
  SendCommand(TelnetSession::SetControl(raised ? TelnetSession::kRtsOn : TelnetSession::kRtsOff));
  return true;
}

bool NetworkSerialDriver::SetDtr(bool raised) {
  SendCommand(TelnetSession::SetControl(raised ? TelnetSession::kDtrOn : TelnetSession::kDtrOff));
  return true;
}

void NetworkSerialDriver::UpdateLineTime() {
  if (IsTelnet()) serverLine_.SetCharacterTime(CharacterTime(settings_));
}

qint64 NetworkSerialDriver::Write(const char* data, qint64 size) {
  if (!IsOpen() || lost_) {
    if (errorText_.isEmpty()) errorText_ = QStringLiteral("the connection is closed");
    return -1;
  }
  if (IsTelnet()) {
    Pull();  // the server's latest word on holding our output
    if (!IsOpen()) return -1;
  }
  if (held_ || size <= 0) return 0;
  qint64 take = size;
  if (!IsTelnet()) {
    // The socket is asked only when what it was last seen to hold, with all handed over since,
    // might pass the bound.
    if (rawInFlightAtMost_ + size > kRawInFlight) rawInFlightAtMost_ = SocketQueued();
    take = std::min<qint64>(size, kRawInFlight - rawInFlightAtMost_);
    if (take > 0) rawInFlightAtMost_ += static_cast<int>(take);
  }
  if (take <= 0) return 0;
  const QByteArrayView bytes(data, take);
  SendWire(IsTelnet() ? telnet_.Data(bytes) : bytes.toByteArray());
  if (serverLine_.Paces()) serverLine_.Handed(static_cast<int>(take), Seconds());
  return take;
}

int NetworkSerialDriver::SocketQueued() const {
  if (!socket_) return 0;
  return static_cast<int>(socket_->bytesToWrite()) +
         network_socket::OutputQueue(socket_->socketDescriptor());
}

int NetworkSerialDriver::OutputQueued() {
  if (!IsOpen()) return 0;
  if (!IsTelnet()) {
    // A raw TCP port, like a pseudo-terminal, has passed on what has left this computer: no rate
    // tells when the server's device sends it, and no event tells when the server has taken it.
    // What is on its way after a CNC's Xoff is then what the server holds, as what a
    // pseudo-terminal holds is; the component hands over a piece at a time, reading for an Xoff
    // before each.
    return static_cast<int>(socket_->bytesToWrite()) +
           network_socket::Unsent(socket_->socketDescriptor());
  }
  return SocketQueued() + (held_ ? heldBytes_ : 0);
}

int NetworkSerialDriver::OutputLostByClose() {
  if (!IsOpen()) return 0;
  if (connected_ && !lost_ && socket_->state() == QAbstractSocket::ConnectedState) return 0;
  return static_cast<int>(socket_->bytesToWrite()) +
         network_socket::Unsent(socket_->socketDescriptor());
}

QByteArray NetworkSerialDriver::Read(qint64 max) {
  if (!IsOpen() || max <= 0) return {};
  // Each pass takes one read of the system; the bound only keeps a flood from holding the caller.
  fetching_ = true;
  for (int pass = 0; pass < 16 && socket_ && connected_ && !lost_ &&
                     input_.size() + socket_->bytesAvailable() < InputBound() &&
                     network_socket::InputWaiting(socket_->socketDescriptor()) > 0;
       ++pass) {
    if (!socket_->waitForReadyRead(0)) break;
  }
  fetching_ = false;
  Pull();
  const qsizetype take = std::min<qsizetype>(max, input_.size());
  QByteArray data = input_.left(take);
  input_.remove(0, take);
  return data;
}

void NetworkSerialDriver::FlushInput() {
  Pull();
  input_.clear();
}

void NetworkSerialDriver::SetReadAhead(qint64 bytes) {
  readAhead_ = bytes;
  if (socket_) socket_->setReadBufferSize(InputBound());
}

qint64 NetworkSerialDriver::InputBound() const {
  return readAhead_ > 0 ? std::min(readAhead_, kInputBound) : kInputBound;
}

qint64 NetworkSerialDriver::InputHeld() const {
  return input_.size() + (socket_ ? socket_->bytesAvailable() : 0);
}

qint64 NetworkSerialDriver::OutputHeld() const {
  return socket_ ? socket_->bytesToWrite() : 0;
}

void NetworkSerialDriver::Pull() {
  if (!socket_) return;
  // Only what QTcpSocket has read already, at most InputBound(): however fast a server sends,
  // one pass takes a bounded piece and the event loop goes on between pieces.
  for (;;) {
    // A piece of the wire gives at most as many data bytes as it has.
    const qint64 room = InputBound() - input_.size();
    // Only what QTcpSocket holds: a read of the room would make and free a buffer of that size
    // every time the component looks for an Xoff, before every piece it hands over.
    const qint64 available = std::min(room, socket_->bytesAvailable());
    if (available <= 0) break;
    const QByteArray wire = socket_->read(available);
    if (wire.isEmpty()) break;
    heardFromServer_ = true;
    const qsizetype before = input_.size();
    if (IsTelnet()) {
      telnet_.Receive(wire, input_);
      SendWire(telnet_.TakeReplies());
      NoteServerMessages();
    } else {
      input_.append(wire);
    }
    if (firstWords_.size() < kFirstWords && steady_.elapsed() - connectedAt_ < kFirstWordsMs) {
      firstWords_ += input_.mid(before, kFirstWords - firstWords_.size());
    }
    if (!socket_) break;
  }
}

void NetworkSerialDriver::OnReadyRead() {
  if (parked_) {
    // The port is closed: the Telnet commands are still followed, the data is not wanted.
    Pull();
    input_.clear();
    return;
  }
  ++signalDepth_;
  Pull();
  if (!fetching_ && !input_.isEmpty() && events_.inputArrived) events_.inputArrived();
  --signalDepth_;
}

void NetworkSerialDriver::OnGone() {
  if (waiting_ != nullptr) waiting_->quit();
  if (!socket_ || !connected_ || lost_) return;
  if (parked_) {
    // Gone while the port was closed: the next open connects afresh.
    lost_ = true;
    Retire();
    return;
  }
  Pull();  // what came before the close is still data
  lost_ = true;
  QString reason = socket_->error() == QAbstractSocket::RemoteHostClosedError ||
                           socket_->state() != QAbstractSocket::ConnectedState
                       ? QStringLiteral("the device server closed the connection")
                       : socket_->errorString();
  const QString said = Printable(firstWords_);
  if (!said.isEmpty() && steady_.elapsed() - connectedAt_ < kFirstWordsMs) {
    reason += QStringLiteral(" (it said \"%1\")").arg(said);
  }
  errorText_ = reason;
  qCInfo(lcSerial).noquote() << target_.text << "lost:" << reason;
  if (opening_ || !events_.lineLost) return;
  ++signalDepth_;
  events_.lineLost(reason);
  --signalDepth_;
}

void NetworkSerialDriver::NoteServerMessages() {
  for (const TelnetSession::ServerMessage& message : telnet_.TakeServerMessages()) {
    if (message.command == TelnetSession::kServerAnswer + TelnetSession::kSetBaudRate &&
        message.value.size() == 4) {
      const auto byte = [&](int i) {
        return static_cast<quint32>(static_cast<uchar>(message.value[i]));
      };
      const quint32 rate = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
      if (rate != static_cast<quint32>(settings_.bitsPerSecond)) {
        qCInfo(lcSerial).noquote() << target_.text << "runs at" << rate << "bit/s, not the"
                                   << settings_.bitsPerSecond << "asked for";
      }
    } else if (message.command == TelnetSession::kServerAnswer + TelnetSession::kNotifyModemState) {
      // Each state counts, not only the last of those read at once: a CTS that went up and down
      // again in one read has been seen up.
      const uchar state = message.value.isEmpty() ? 0 : static_cast<uchar>(message.value[0]);
      if ((state & TelnetSession::kModemCts) != 0) ctsSeenUp_ = true;
      qCDebug(lcSerial).noquote().nospace()
          << target_.text << " modem state 0x" << Qt::hex << state;
    } else {
      qCDebug(lcSerial).noquote() << target_.text << "COM port message" << message.command
                                  << message.value.toHex();
    }
  }
  if (telnet_.ComPortRefused() && !comPortRefusalNoted_) {
    comPortRefusalNoted_ = true;
    qCInfo(lcSerial).noquote() << target_.text
                               << "refuses the COM port option (RFC 2217): its port keeps the "
                                  "server's own settings";
  }
  UpdateHold();
}

bool NetworkSerialDriver::HeldByServer() const {
  if (telnet_.OutputSuspended()) return true;
  if (!settings_.hardwareFlow || !telnet_.ModemStateKnown()) return false;
  return ctsSeenUp_ && (telnet_.ModemState() & TelnetSession::kModemCts) == 0;
}

void NetworkSerialDriver::UpdateHold() {
  if (telnet_.ModemStateKnown() && (telnet_.ModemState() & TelnetSession::kModemCts) != 0) {
    ctsSeenUp_ = true;
  }
  const bool hold = HeldByServer();
  if (hold == held_) return;
  const double now = Seconds();
  held_ = hold;
  if (hold) {
    // What the server's port had still to send when it stopped stays there until it goes on.
    heldBytes_ = serverLine_.Paces() ? serverLine_.Unsent(now) : 0;
    qCDebug(lcSerial).noquote() << target_.text << "holds our output with" << heldBytes_
                                << "bytes left on its line";
    return;
  }
  serverLine_.Reset();
  if (serverLine_.Paces()) serverLine_.Handed(heldBytes_, now);
  heldBytes_ = 0;
  qCDebug(lcSerial).noquote() << target_.text << "releases our output";
  if (events_.roomForOutput && signalDepth_ > 0 && !fetching_) events_.roomForOutput();
}

double NetworkSerialDriver::Seconds() const {
  return static_cast<double>(steady_.nsecsElapsed()) / 1e9;
}

}  // namespace quorva
