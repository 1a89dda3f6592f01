#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <vector>

#include "serial/LinePacer.h"
#include "serial/PortNames.h"
#include "serial/SerialDriver.h"
#include "serial/TelnetSession.h"

class QEventLoop;

namespace quorva {

// The driver of a port of a serial device server on the network, for a COM number mapped to
// rfc2217://host:port (Telnet with the COM port option: the port settings and lines go to the
// server) or tcp://host:port (a raw byte stream: the settings stay on the server).
//
// A close followed within kReopenSeconds by an open of the same target keeps the connection (the
// port configuration closes and opens again): a server ends a connection by flushing its device
// and opens it again only after a new client's handshake, and what the machine sends in between is
// thrown away. The server's device stays open meanwhile; what arrives while the port is closed is
// thrown away here, as a closed local port would.
//
// Connecting takes at most kConnectSeconds. The window is repainted meanwhile, but no click or key
// is handled until the open is over: the program never meets a half-open port. After that no call
// waits for the server: settings and lines go out as commands and the server's answers are only
// noted, so a silent server never holds the program.
//
// What the component hands over goes straight onto the socket. Over RFC 2217 the component paces
// it by the line time of the server's port, as for a real port; the socket's unsent and
// unacknowledged bytes count as queued here. A raw TCP port has no rate the program knows: like a
// pseudo-terminal it is not paced, only its unsent bytes count as queued, and the socket is given
// at most a few blocks not yet acknowledged at a time.
class NetworkSerialDriver : public SerialDriver {
 public:
  static constexpr int kConnectSeconds = 3;
  static constexpr double kReopenSeconds = 0.5;

  NetworkSerialDriver();
  ~NetworkSerialDriver() override;
  NetworkSerialDriver(const NetworkSerialDriver&) = delete;
  NetworkSerialDriver& operator=(const NetworkSerialDriver&) = delete;

  void SetEvents(Events events) override { events_ = std::move(events); }
  bool Open(int portIndex, const LineSettings& settings) override;
  // Opens a given target (the component opens by COM number).
  bool OpenTarget(const PortTarget& target, const LineSettings& settings);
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
  // Runs the event loop, without user input, until done() holds or seconds have passed.
  bool WaitFor(const std::function<bool()>& done, double seconds);
  void SendSettings(const LineSettings& settings);
  void SendFlowControl(bool hardware);
  void SendCommand(const QByteArray& command);
  void SendWire(const QByteArray& bytes);
  // The connection is given up for the reason; the component hears of it from the event loop.
  void Lose(const QString& reason);
  // How much of the server's input the driver reads ahead of the component.
  qint64 InputBound() const;
  void UpdateLineTime();
  // Takes what the socket has received: data into input_, the rest to the Telnet session.
  void Pull();
  void OnReadyRead();
  void OnGone();
  void NoteServerMessages();
  // Whether the server's port holds our output now: it asked us to suspend, or its CTS is down
  // under RTS/CTS (once it has been seen up: a port without the line reads down for ever).
  bool HeldByServer() const;
  void UpdateHold();
  // Keeps a healthy connection for a reopen of the same target; false when it cannot be kept.
  bool Park();
  // Opens again on the kept connection, at the given settings.
  bool Reopen(const LineSettings& settings);
  void Wire(QTcpSocket* socket);
  // Gives up the connection; a healthy one is half-closed until the server closes its side.
  void Retire();
  // A server that takes one client at a time refuses a new one until it has closed the last.
  void WaitForRetiredSockets();
  int SocketQueued() const;
  double Seconds() const;

  Events events_;
  PortTarget target_;
  QString errorText_;
  std::unique_ptr<QTcpSocket> socket_;
  std::vector<QPointer<QTcpSocket>> retired_;
  QString retiredTarget_;
  QEventLoop* waiting_ = nullptr;
  bool opening_ = false;
  bool connected_ = false;
  bool lost_ = false;
  bool parked_ = false;  // the port is closed, its connection kept for a reopen
  int parkings_ = 0;
  bool fetching_ = false;
  bool heardFromServer_ = false;
  bool comPortRefusalNoted_ = false;
  int signalDepth_ = 0;

  TelnetSession telnet_;
  LineSettings settings_;
  QByteArray input_;
  qint64 readAhead_ = 0;
  QElapsedTimer steady_;
  qint64 connectedAt_ = 0;  // ms on steady_
  // What the server's port may still hold, by its line time; the part it held when it stopped.
  LinePacer serverLine_;
  bool held_ = false;
  int heldBytes_ = 0;
  // At least what a raw TCP socket holds unacknowledged: what it held when last asked, and all
  // handed over since.
  int rawInFlightAtMost_ = 0;
  bool ctsSeenUp_ = false;
  QString timedOutTarget_;  // the last target that did not answer, when, and what was said
  qint64 timedOutAt_ = 0;
  QString timedOutText_;
  QByteArray firstWords_;  // what a server says before it closes at once ("Port already in use")
};

}  // namespace quorva
