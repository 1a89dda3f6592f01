#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

#include "receive/LineEndRule.h"
#include "record/TransferEntry.h"
#include "record/TransferRecorder.h"
#include "serial/ReceivePacer.h"
#include "serial/SerialComponent.h"
#include "serve/RequestRule.h"
#include "serve/ServeConfig.h"
#include "serve/ServeRules.h"
#include "transmit/ProgramStream.h"

namespace quorva {

// One machine's line, served without an operator: its port kept open with the machine's settings;
// what the control punches is received, paced and saved into the line's folder; a request punched
// at the control is answered by sending the program it names.
//
// It never waits and never yields: Tick(), run from the service's event loop every few
// milliseconds, takes what has arrived and hands the line the next steps of a send while the line
// has room. A port that cannot be opened is tried again every kRetrySeconds.
class ServedLine {
 public:
  static constexpr double kRetrySeconds = 10.0;
  // What a send keeps queued on the line: enough that the line never runs dry between ticks.
  static constexpr int kQueueAhead = 2048;

  enum class State {
    kClosed,
    kOpening,
    kFailed,
    kListening,
    kReceiving,
    kWaitingToSend,
    kWaitingForStartSignal,
    kSending,
    kLent,
  };

  ServedLine(ServedLineConfig config, std::unique_ptr<SerialComponent> port,
             TransferRecorder& recorder);
  ~ServedLine();
  ServedLine(const ServedLine&) = delete;
  ServedLine& operator=(const ServedLine&) = delete;

  const ServedLineConfig& Config() const { return config_; }
  State CurrentState() const { return state_; }
  // In the middle of a receive or a send (a wait for its start included).
  bool InTransfer() const;
  // What the line is doing, for the operator: "listening", "receiving O1234 (1,024 bytes)", ...
  QString StatusText() const;
  // What it is doing in a transfer, without its counts: "receiving O1234", "sending O1234.NC".
  QString ActivityText() const;

  // How long a failed line waits before it is tried again (kRetrySeconds).
  void SetRetrySeconds(double seconds) { retrySeconds_ = seconds; }

  // Opens the port; a failure is said once and tried again later.
  void Start();
  // Takes next, a change of the line's own keys that needs no new port (NeedsNewPort), on the
  // open port. A failed line is tried again at once.
  void Apply(ServedLineConfig next);
  void Tick();
  // The service ends: a receive in progress is kept in the archive, a transfer in progress is
  // recorded as stopped, and the port is closed.
  void Stop();

  // Ends the line's transfer (one held by its control for good, say), records it as stopped with
  // reason, and has the line listen again; false when it is in none.
  bool StopTransfer(const QString& reason);

  // A window takes the line for a transfer of its own: an idle line closes its port; false, with
  // what it is doing, when it is in a transfer.
  bool Lend();
  // The window's transfer is over: the port opens again and the line listens.
  void TakeBack();

 private:
  // The program being received, by its number ("O1234"), else "a program".
  QString ReceivingWhat() const;
  // "drip-feeding" for a drip-feed, else "sending".
  QString SendingVerb() const;
  void Open();
  void Fail(const QString& reason);
  void Listen();
  void Receive();
  void EndReceive(TransferResult result, const QString& reason);
  void SaveProgram(const QByteArray& program, const QDateTime& start, const QString& archived);
  void Answer(const ProgramRequest& request, const QByteArray& program, const QDateTime& start);
  void WaitForStartSignal();
  void Send();
  bool TakeSpooledLine();
  void EndSend(TransferResult result, const QString& reason);
  // Closes the port, whatever state it is in; a failure to close is no failure of the line.
  void ClosePort();
  // Counts a program line handed to the line, and keeps its sequence number.
  void NoteBlockSent(const QByteArray& block);
  // Notes whether the control holds the send now, and since when.
  void NoteHold();
  // The port went away or failed: what was under way ends with it, and the line is tried again.
  void LineLost(const QString& reason);
  TransferEntry Entry(TransferDirection direction, const QDateTime& start) const;
  void Record(TransferEntry entry);

  ServedLineConfig config_;
  std::unique_ptr<SerialComponent> port_;
  TransferRecorder& recorder_;
  ReceivePacer pacer_;
  QByteArray blockEnd_;
  State state_ = State::kClosed;
  double retryAt_ = 0;
  double retrySeconds_ = kRetrySeconds;
  QString failure_;  // the reason last said, so a line that stays down is said once

  // The receive under way.
  QByteArray received_;
  QByteArray carried_;  // what came after a program's end mark: the next program's start
  QDateTime receiveStart_;
  double lastDataAt_ = 0;
  ProgramEnd end_;
  LineEndRule lineEnds_;

  // The send under way, or waiting to start.
  std::optional<ProgramStream> stream_;
  std::optional<SendStep> step_;
  std::optional<SendStep> lookahead_;
  QByteArray rawReply_;  // a reply sent as it is, with no leader or trailer
  std::unique_ptr<QFile> spoolFile_;
  bool spooling_ = false;
  bool spoolAfterLineEnd_ = false;
  QByteArray spoolLine_;
  double waitUntil_ = 0;
  double startBy_ = 0;
  TransferDirection sendDirection_ = TransferDirection::kSend;
  QString sendName_;
  QString sendFile_;
  qint64 sendTotal_ = 0;
  qint64 sent_ = 0;
  qint64 linesSent_ = 0;
  QString lastBlock_;  // the sequence number of the last block handed to the line
  QDateTime sendStart_;
  QDateTime heldSince_;  // while the control holds the send
  int sendFlowMode_ = serial_code::kFlowNone;  // the machine's flow control, used while sending
};

}  // namespace quorva
