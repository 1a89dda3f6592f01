#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "vcnc/ControlBuffer.h"
#include "vcnc/IncomingLine.h"
#include "vcnc/PseudoTerminal.h"
#include "vcnc/VcncOptions.h"

namespace quorva::vcnc {

// A machine tool's control on a pseudo-terminal. As a receiving control it takes what Quorva
// sends off the line at the line rate (IncomingLine) into its buffer (ControlBuffer), which the
// machine empties at its own rate; it holds Quorva when the buffer fills, and saves each program
// when the line has been quiet for the gap or Quorva closes the port. As a punching control
// (--punch) it sends a file at the line rate when a key is pressed, stopping on Quorva's Xoff
// until its Xon, or while Quorva takes nothing (its RTS dropped). A requesting control (--request)
// is a receiving one that first punches a request program in the same way, once the port is
// opened, and then takes the answer as any program it receives.
class VirtualControl : public QObject {
  Q_OBJECT

 public:
  struct Output {
    std::function<void(const QString&)> line;   // what it has done, for the operator
    std::function<void(const QString&)> error;  // what went wrong
  };

  VirtualControl(VcncOptions options, Output output);
  ~VirtualControl() override;

  // Checks the files it was given, opens the pseudo-terminal and makes the link; false (the error
  // told) when it cannot.
  bool Start();
  // The line that maps Quorva's COM port to it, e.g. "QUORVA_COM1=/dev/pts/7".
  QString MappingLine() const;
  // A key was pressed: the punch or the start signal.
  void Key();
  // Ends it: takes what has arrived, saves the program being received, removes the link.
  // Returns the exit status: 1 when a program could not be saved, else 0.
  int Finish();

 private:
  bool Receiving() const { return options_.punchFile.isEmpty(); }
  bool Requesting() const { return !options_.requestName.isEmpty(); }
  // An idle line and an empty buffer: at the start and each time the port is closed.
  IncomingLine NewLine() const;
  ControlBuffer NewBuffer() const;
  bool MakeLink();
  void TellSetup();
  double Now() const;
  void CheckPeer();
  void PeerGone();
  void OnReadable();
  // Takes what the line has brought by now, then lets the machine use the buffer.
  void Look(double now);
  void TakeFromLine(double now);
  void Received(const QByteArray& bytes, IncomingLine::Span span);
  void OnTick();
  // Looks again when something is due: the next characters, an Xon, the end of a program.
  void ScheduleTick(double now);
  void EndProgram();
  void SendControl(char c);
  void Pump();
  void SendStartSignal(bool tell);
  void StartPunch();
  void PunchRequest();
  void BeginPunch(const QString& what, const QByteArray& text);
  void PumpPunch(double now);
  bool Punching() const { return punchPos_ < punchData_.size(); }
  void RemoveLink();

  VcncOptions options_;
  Output output_;
  double bytesPerSecond_;
  double consumedPerSecond_;
  PseudoTerminal pty_;
  std::unique_ptr<QSocketNotifier> readable_;
  std::unique_ptr<QSocketNotifier> writable_;
  QTimer peerTimer_;
  QTimer tickTimer_;
  QTimer repeatTimer_;
  QElapsedTimer clock_;
  bool peer_ = false;
  bool linked_ = false;
  int exitStatus_ = 0;

  // Receiving: both start afresh each time the port is opened.
  IncomingLine line_;
  ControlBuffer buffer_;
  QByteArray program_;
  QDateTime began_;
  double firstByteAt_ = 0;
  double lastByteAt_ = 0;
  // The last byte, or the Xon after a hold: the gap that ends a program counts from here.
  double quietSince_ = 0;
  // Since when the line has brought less than it could while the control was not holding, or -1;
  // and the longest such wait in the program so far, in seconds.
  double dryFrom_ = -1;
  double longestDry_ = 0;

  // Sending: the control characters first, then the punch at the line rate.
  QByteArray controls_;
  QByteArray punchData_;
  QString punchWhat_;  // the file, or the request, for what the control prints
  qsizetype punchPos_ = 0;
  double punchBudget_ = 0;
  double punchLastAt_ = 0;
  double punchStartedAt_ = 0;
  bool heldByXoff_ = false;
  // The request has gone out whole; one cut off by a close goes again at the next open.
  bool requestPunched_ = false;
};

}  // namespace quorva::vcnc
