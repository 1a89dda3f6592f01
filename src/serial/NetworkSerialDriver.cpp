#include "serial/NetworkSerialDriver.h"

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
// After connecting, a Telnet server is given this long to greet (or to close at once, saying why,
// as one does whose port another client holds); its first words end the wait.
constexpr double kGreetingSeconds = 0.2;
// What a server says in its first seconds is kept to tell why it closed at once.
constexpr qsizetype kFirstWords = 80;
constexpr qint64 kFirstWordsMs = 2000;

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
  greetingLimit_.setSingleShot(true);
  greetingLimit_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&greetingLimit_, &QTimer::timeout, [this] {
    // Whatever the server has said by now counts, read or not.
    Fetch();
    Pull();
    EndGreeting();
  });
  connection_.SetEvents({
      .connected = [this] { OnConnected(); },
      .failed = [this](const QString& reason) { OnConnectFailed(reason); },
      .readyRead = [this] { OnReadyRead(); },
      .gone = [this] { OnGone(); },
  });
}

NetworkSerialDriver::~NetworkSerialDriver() {
  events_ = {};
  Close();
  connection_.SetEvents({});
}

bool NetworkSerialDriver::Open(int portIndex, const LineSettings& settings) {
  return OpenTarget(PortTargetForPort(portIndex), settings);
}

bool NetworkSerialDriver::OpenTarget(const PortTarget& target, const LineSettings& settings) {
  if (connection_.TakeBack(target.text)) return Reopen(settings);
  Close();
  target_ = target;
  settings_ = settings;
  errorText_.clear();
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
  // Under way before the connection starts: a system may tell at once that it stands or failed.
  opening_ = true;
  settling_ = false;
  const int opening = ++openings_;
  connection_.SetReadBufferSize(InputBound());
  QString refusal;
  if (!connection_.Connect(target, refusal)) {
    opening_ = false;
    errorText_ = refusal;
    return false;
  }
  if (opening == openings_ && opening_) {
    qCDebug(lcSerial).noquote() << "connecting to" << target_.text;
  }
  return false;
}

void NetworkSerialDriver::OnConnected() {
  if (!opening_) return;
  if (!IsTelnet()) {
    Settle();
    return;
  }
  SendWire(telnet_.Greeting());
  SendSettings(settings_);
  greetingLimit_.start(static_cast<int>(kGreetingSeconds * 1000));
}

void NetworkSerialDriver::OnConnectFailed(const QString& reason) {
  if (!opening_) return;
  errorText_ = reason;
  Settle();
}

void NetworkSerialDriver::EndGreeting() {
  if (!opening_ || !connection_.IsConnected()) return;
  greetingLimit_.stop();
  Settle();
}

void NetworkSerialDriver::Settle() {
  if (!opening_ || settling_) return;
  settling_ = true;
  // Told from the event loop: this is reached from inside the socket's own signals, and the
  // component's answer may wait for the operator.
  const int opening = openings_;
  QTimer::singleShot(0, &context_, [this, opening] { Settled(opening); });
}

void NetworkSerialDriver::Settled(int opening) {
  if (opening != openings_ || !opening_) return;
  opening_ = false;
  settling_ = false;
  greetingLimit_.stop();
  // What happened since it was decided counts: a connection that went meanwhile did not open.
  if (connection_.IsConnected() && !Lost()) {
    qCInfo(lcSerial).noquote() << "connected to" << target_.text;
  } else {
    if (errorText_.isEmpty()) errorText_ = QStringLiteral("the connection is closed");
    Disconnect();
  }
  if (events_.openSettled) events_.openSettled();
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
  if (IsTelnet() && connection_.IsConnected() && !Lost()) SendWire(command);
}

void NetworkSerialDriver::SendWire(const QByteArray& bytes) {
  QTcpSocket* socket = Socket();
  if (socket == nullptr || Lost() || bytes.isEmpty()) return;
  qint64 sent = 0;
  if (socket->bytesToWrite() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
    // Nothing of ours waits in QTcpSocket, so what the system takes now goes out in order.
    sent = std::max<qint64>(
        0, network_socket::Send(socket->socketDescriptor(), bytes.constData(), bytes.size()));
    if (sent == bytes.size()) return;
  }
  const QByteArrayView rest = QByteArrayView(bytes).sliced(sent);
  // A failing write or flush ends in the socket's error signal, whose handling may give up the
  // connection: the socket stays alive until the event loop deletes it, the connection's does not.
  if (socket->write(rest.data(), rest.size()) != rest.size()) {
    errorText_ = socket->errorString();
    return;
  }
  socket->flush();
  if (Socket() != socket || Lost()) return;
  if (socket->bytesToWrite() > kUnsentBound) {
    Lose(QStringLiteral("the device server takes nothing of what is sent to it (%1 bytes wait)")
             .arg(socket->bytesToWrite()));
  }
}

void NetworkSerialDriver::Lose(const QString& reason) {
  if (Lost()) return;
  connection_.MarkLost();
  errorText_ = reason;
  qCInfo(lcSerial).noquote() << target_.text << "lost:" << reason;
  if (opening_) {
    Settle();
    return;
  }
  // Told from the event loop: this is reached from inside the component's own calls.
  QTcpSocket* socket = Socket();
  QTimer::singleShot(0, socket, [this, socket, reason] {
    if (Socket() != socket) return;
    if (connection_.IsKept()) {
      connection_.Retire();
    } else if (!opening_ && events_.lineLost) {
      ++signalDepth_;
      events_.lineLost(reason);
      --signalDepth_;
    }
  });
}

void NetworkSerialDriver::Close() {
  if (opening_) {
    // An open under way is given up; its outcome is not told.
    opening_ = false;
    settling_ = false;
    ++openings_;
    greetingLimit_.stop();
    Disconnect();
    return;
  }
  if (!connection_.IsConnected()) return;
  // Unsent output is thrown away: what the server still holds for the device too.
  SendCommand(
      TelnetSession::Command(TelnetSession::kPurgeData,
                             QByteArray(1, static_cast<char>(TelnetSession::kPurgeTowardsDevice))));
  input_.clear();
  held_ = false;
  heldBytes_ = 0;
  if (connection_.Keep()) return;
  qCDebug(lcSerial).noquote() << "disconnecting from" << target_.text;
  Disconnect();
}

bool NetworkSerialDriver::Reopen(const LineSettings& settings) {
  settings_ = settings;
  errorText_.clear();
  input_.clear();
  serverLine_.Reset();
  serverLine_.SetCharacterTime(IsTelnet() ? CharacterTime(settings) : 0);
  rawInFlightAtMost_ = kRawInFlight;  // unknown: the socket is asked before the first write
  connection_.SetReadBufferSize(InputBound());
  if (IsTelnet()) SendSettings(settings);
  UpdateHold();  // the server may have asked to suspend our output meanwhile
  qCDebug(lcSerial).noquote() << "opened again on the kept connection to" << target_.text;
  return true;
}

void NetworkSerialDriver::Disconnect() {
  connection_.Retire();
  input_.clear();
  held_ = false;
  heldBytes_ = 0;
}

bool NetworkSerialDriver::IsOpen() const {
  return connection_.IsConnected() && !opening_;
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
  if (!IsOpen() || Lost()) {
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
  QTcpSocket* socket = Socket();
  if (socket == nullptr) return 0;
  return static_cast<int>(socket->bytesToWrite()) +
         network_socket::OutputQueue(socket->socketDescriptor());
}

int NetworkSerialDriver::OutputQueued() {
  if (!IsOpen()) return 0;
  QTcpSocket* socket = Socket();
  if (!IsTelnet()) {
    // A raw TCP port, like a pseudo-terminal, has passed on what has left this computer: no rate
    // tells when the server's device sends it, and no event tells when the server has taken it.
    // What is on its way after a CNC's Xoff is then what the server holds, as what a
    // pseudo-terminal holds is; the component hands over a piece at a time, reading for an Xoff
    // before each.
    return static_cast<int>(socket->bytesToWrite()) +
           network_socket::Unsent(socket->socketDescriptor());
  }
  return SocketQueued() + (held_ ? heldBytes_ : 0);
}

int NetworkSerialDriver::OutputLostByClose() {
  if (!IsOpen()) return 0;
  QTcpSocket* socket = Socket();
  if (!Lost() && socket->state() == QAbstractSocket::ConnectedState) return 0;
  return static_cast<int>(socket->bytesToWrite()) +
         network_socket::Unsent(socket->socketDescriptor());
}

QByteArray NetworkSerialDriver::Read(qint64 max) {
  if (!IsOpen() || max <= 0) return {};
  Fetch();
  Pull();
  const qsizetype take = std::min<qsizetype>(max, input_.size());
  QByteArray data = input_.left(take);
  input_.remove(0, take);
  return data;
}

void NetworkSerialDriver::Fetch() {
  // Each pass takes one read of the system; the bound only keeps a flood from holding the caller.
  fetching_ = true;
  for (int pass = 0; pass < 16; ++pass) {
    QTcpSocket* socket = Socket();
    if (socket == nullptr || !connection_.IsConnected() || Lost() ||
        input_.size() + socket->bytesAvailable() >= InputBound() ||
        network_socket::InputWaiting(socket->socketDescriptor()) <= 0) {
      break;
    }
    if (!socket->waitForReadyRead(0)) break;
  }
  fetching_ = false;
}

void NetworkSerialDriver::FlushInput() {
  Pull();
  input_.clear();
}

void NetworkSerialDriver::SetReadAhead(qint64 bytes) {
  readAhead_ = bytes;
  connection_.SetReadBufferSize(InputBound());
}

qint64 NetworkSerialDriver::InputBound() const {
  return readAhead_ > 0 ? std::min(readAhead_, kInputBound) : kInputBound;
}

qint64 NetworkSerialDriver::InputHeld() const {
  QTcpSocket* socket = Socket();
  return input_.size() + (socket != nullptr ? socket->bytesAvailable() : 0);
}

qint64 NetworkSerialDriver::OutputHeld() const {
  QTcpSocket* socket = Socket();
  return socket != nullptr ? socket->bytesToWrite() : 0;
}

void NetworkSerialDriver::Pull() {
  // Only what QTcpSocket has read already, at most InputBound(): however fast a server sends,
  // one pass takes a bounded piece and the event loop goes on between pieces.
  for (;;) {
    QTcpSocket* socket = Socket();
    if (socket == nullptr) break;
    // A piece of the wire gives at most as many data bytes as it has.
    const qint64 room = InputBound() - input_.size();
    // Only what QTcpSocket holds: a read of the room would make and free a buffer of that size
    // every time the component looks for an Xoff, before every piece it hands over.
    const qint64 available = std::min(room, socket->bytesAvailable());
    if (available <= 0) break;
    const QByteArray wire = socket->read(available);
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
    if (firstWords_.size() < kFirstWords && connection_.MsSinceConnected() < kFirstWordsMs) {
      firstWords_ += input_.mid(before, kFirstWords - firstWords_.size());
    }
  }
}

void NetworkSerialDriver::OnReadyRead() {
  if (connection_.IsKept()) {
    // The port is closed: the Telnet commands are still followed, the data is not wanted.
    Pull();
    input_.clear();
    return;
  }
  ++signalDepth_;
  Pull();
  if (!fetching_ && !input_.isEmpty() && events_.inputArrived) events_.inputArrived();
  --signalDepth_;
  // The server's first words end its greeting.
  if (opening_ && heardFromServer_) EndGreeting();
}

void NetworkSerialDriver::OnGone() {
  Pull();  // what came before the close is still data
  connection_.MarkLost();
  QTcpSocket* socket = Socket();
  QString reason = socket->error() == QAbstractSocket::RemoteHostClosedError ||
                           socket->state() != QAbstractSocket::ConnectedState
                       ? QStringLiteral("the device server closed the connection")
                       : socket->errorString();
  const QString said = Printable(firstWords_);
  if (!said.isEmpty() && connection_.MsSinceConnected() < kFirstWordsMs) {
    reason += QStringLiteral(" (it said \"%1\")").arg(said);
  }
  errorText_ = reason;
  qCInfo(lcSerial).noquote() << target_.text << "lost:" << reason;
  if (opening_) {
    Settle();
    return;
  }
  if (!events_.lineLost) return;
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
