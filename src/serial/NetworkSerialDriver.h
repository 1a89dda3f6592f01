#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "serial/LinePacer.h"
#include "serial/NetworkConnection.h"
#include "serial/PortNames.h"
#include "serial/SerialDriver.h"
#include "serial/TelnetSession.h"

namespace quorva {

// The driver of a port of a serial device server on the network, for a COM number mapped to
// rfc2217://host:port (Telnet with the COM port option: the port settings and lines go to the
// server) or tcp://host:port (a raw byte stream: the settings stay on the server).
//
// It has three parts. The connection's life (connecting, keeping it over a close and open,
// retiring it) is NetworkConnection's; the calls on the system's socket past QTcpSocket are
// network_socket's, one file per platform. What goes over the connection is this driver's: the
// Telnet data and commands, the server's holds, and the bounds on what it holds of the input and
// the output.
//
// An open does not wait for the server: it is under way (IsOpening()) until the connection stands
// or fails, and the openSettled event tells which. Over RFC 2217 the connection stands once the
// server has had a moment to greet, so that one that closes at once, saying why, fails the open
// with its words. Until then the port is not open. After that no call waits for the server
// either: settings and lines go out as commands and the server's answers are only noted, so a
// silent server never holds the program. A close followed at once by an open of the same target
// keeps the connection (see NetworkConnection); what arrives while the port is closed is thrown
// away here, as a closed local port would.
//
// What the component hands over goes straight onto the socket. Over RFC 2217 the component paces
// it by the line time of the server's port, as for a real port; the socket's unsent and
// unacknowledged bytes count as queued here. A raw TCP port has no rate the program knows: like a
// pseudo-terminal it is not paced, only its unsent bytes count as queued, and the socket is given
// at most a few blocks not yet acknowledged at a time.
class NetworkSerialDriver : public SerialDriver {
 public:
  static constexpr int kConnectSeconds = NetworkConnection::kConnectSeconds;
  static constexpr double kReopenSeconds = NetworkConnection::kReopenSeconds;

  NetworkSerialDriver();
  ~NetworkSerialDriver() override;
  NetworkSerialDriver(const NetworkSerialDriver&) = delete;
  NetworkSerialDriver& operator=(const NetworkSerialDriver&) = delete;

  void SetEvents(Events events) override { events_ = std::move(events); }
  bool Open(int portIndex, const LineSettings& settings) override;
  // Opens a given target (the component opens by COM number).
  bool OpenTarget(const PortTarget& target, const LineSettings& settings);
  bool IsOpening() const override { return opening_; }
  void Close() override;
  bool IsOpen() const override;
  QString DeviceName() const override { return target_.text; }
  QString ErrorText() const override { return errorText_; }
  // A server that cannot be reached or refuses is not helped by other settings.
  bool MayOpenAtPlainSettings() const override { return false; }

  bool SetRate(int bitsPerSecond) override;
  bool SetDataBits(int bits) override;
  bool SetParity(int parityCode) override;
  bool SetStopBits(int bits) override;
  bool SetHardwareFlow(bool on) override;
  bool SetRts(bool raised) override;
  bool SetDtr(bool raised) override;
  // A raw TCP port, like a pseudo-terminal, has no line rate to pace by and carries no settings.
  bool IsPseudoTerminal() override { return target_.kind == PortTarget::Kind::kRawTcp; }

  qint64 Write(const char* data, qint64 size) override;
  void WatchForRoom() override {}  // the component's poll looks again; a socket tells of no room
  int OutputQueued() override;
  // A close keeps a healthy connection for a moment, or half-closes it: what the socket was
  // handed still goes to the server. A connection that has failed loses what it still holds.
  int OutputLostByClose() override;
  QByteArray Read(qint64 max) override;
  void FlushInput() override;
  void SetReadAhead(qint64 bytes) override;
  // A server is held back by TCP's window once the driver stops reading.
  bool UnreadInputHoldsSender() const override { return true; }

  // What the driver holds of the server's input, read and not yet taken; and of the output, what
  // waits because the system's socket buffer is full.
  qint64 InputHeld() const;
  qint64 OutputHeld() const;

  // The last modem state the server notified (RFC 2217 bits: 0x10 CTS, 0x20 DSR, 0x80 CD), and
  // whether it notified one.
  int ModemState() const { return telnet_.ModemState(); }
  bool ModemStateKnown() const { return telnet_.ModemStateKnown(); }

 private:
  bool IsTelnet() const { return target_.kind == PortTarget::Kind::kRfc2217; }
  QTcpSocket* Socket() const { return connection_.Socket(); }
  bool Lost() const { return connection_.IsLost(); }

  // The steps of an open under way: the connection stands (over RFC 2217 the greeting starts),
  // the greeting is over, or the connection failed. Settled() tells the component from the event
  // loop, the open counting as done only then.
  void OnConnected();
  void OnConnectFailed(const QString& reason);
  void EndGreeting();
  void Settle();
  void Settled(int opening);

  void SendSettings(const LineSettings& settings);
  void SendFlowControl(bool hardware);
  void SendCommand(const QByteArray& command);
  void SendWire(const QByteArray& bytes);
  // The connection is given up for the reason; the component hears of it from the event loop.
  void Lose(const QString& reason);
  // Opens again on the kept connection, at the given settings.
  bool Reopen(const LineSettings& settings);
  // Gives up the connection and what was read of it.
  void Disconnect();
  // How much of the server's input the driver reads ahead of the component.
  qint64 InputBound() const;
  void UpdateLineTime();
  // Has QTcpSocket read what the system holds, up to the bound, without waiting.
  void Fetch();
  // Takes what the socket has received: data into input_, the rest to the Telnet session.
  void Pull();
  void OnReadyRead();
  void OnGone();
  void NoteServerMessages();
  // Whether the server's port holds our output now: it asked us to suspend, or its CTS is down
  // under RTS/CTS (once it has been seen up: a port without the line reads down for ever).
  bool HeldByServer() const;
  void UpdateHold();
  int SocketQueued() const;
  double Seconds() const;

  Events events_;
  NetworkConnection connection_;
  PortTarget target_;
  QString errorText_;
  // An open under way, its number (an open or close since makes its outcome stale), and whether
  // its outcome is on its way to the component.
  bool opening_ = false;
  int openings_ = 0;
  bool settling_ = false;
  QTimer greetingLimit_;
  QObject context_;  // for calls posted to the event loop, which end with the driver
  bool fetching_ = false;
  bool heardFromServer_ = false;
  bool comPortRefusalNoted_ = false;
  int signalDepth_ = 0;

  TelnetSession telnet_;
  LineSettings settings_;
  QByteArray input_;
  qint64 readAhead_ = 0;
  QElapsedTimer steady_;
  // What the server's port may still hold, by its line time; the part it held when it stopped.
  LinePacer serverLine_;
  bool held_ = false;
  int heldBytes_ = 0;
  // At least what a raw TCP socket holds unacknowledged: what it held when last asked, and all
  // handed over since.
  int rawInFlightAtMost_ = 0;
  bool ctsSeenUp_ = false;
  QByteArray firstWords_;  // what a server says before it closes at once ("Port already in use")
};

}  // namespace quorva
