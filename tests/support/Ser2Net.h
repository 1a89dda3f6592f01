#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorva::testing_support {

// A real ser2net (Debian's package) on 127.0.0.1, started for one test with a configuration of
// its own: one connection whose connector is a serial device (a pseudo-terminal's slave, whose
// master the test plays as the machine), accepted as Telnet with RFC 2217 or as raw TCP.
class Ser2Net {
 public:
  enum class Accepter { kRfc2217, kRawTcp };

  // Starts ser2net for device at 9600n81; IsReady() tells whether it listens.
  Ser2Net(const QString& device, Accepter accepter);
  ~Ser2Net();
  Ser2Net(const Ser2Net&) = delete;
  Ser2Net& operator=(const Ser2Net&) = delete;

  // The program, when installed.
  static QString Program();

  bool IsReady() const { return ready_; }
  // Why it is not ready, with ser2net's own output.
  QString Problem() const { return problem_; }
  quint16 Port() const { return port_; }
  // The COM mapping that reaches it: "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT".
  QString Url() const;

  // Kills it at once (SIGKILL), as a server that crashes or is switched off.
  void Kill();

 private:
  QTemporaryDir dir_;
  QProcess process_;
  Accepter accepter_;
  quint16 port_ = 0;
  bool ready_ = false;
  QString problem_;
};

}  // namespace quorva::testing_support

#endif
