#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

#include "common/Clock.h"
#include "common/SteadySeconds.h"
#include "serial/LinePacer.h"
#include "serial/SerialComponent.h"
#include "serial/SerialDriver.h"

namespace quorva {

// The serial component over a serial driver: QSerialPort on a real port (or a pseudo-terminal
// standing in for one) in the program; the simulated line or a scripted driver in tests. Its time
// comes from the program's clock, on the thread that creates it.
//
// Output goes through the component's own queue, which it hands to the driver itself. With
// Xon/Xoff it does the flow control itself, with the driver's software flow control off: many
// USB adapters ignore Xoff in the driver, QSerialPort's software flow lets any byte resume output
// (IXANY), and a CNC may take only a few characters after its Xoff. So it reads every byte as it
// arrives, holds its queue on Xoff, releases it on Xon, and keeps what the driver holds down to a
// few characters. Xon and Xoff never reach ReadInput then. With RTS/CTS the driver does the flow
// control; the component then leaves input in the driver once InHighLimit bytes wait unread, so
// that the driver's RTS holds the machine. Over a network connection it takes no more than
// InBufferSize unread bytes in any flow mode: the driver then stops reading, and TCP's window
// holds a server that floods.
//
// On a real device what the driver holds is paced by the line's time (LinePacer), as neither a
// UART's FIFO nor a USB adapter's buffer shows in the driver's queue. A pseudo-terminal has no
// line: it is paced by its queue alone, and it cannot take 7 data bits or parity and has no modem
// lines. Those settings are kept there instead of failing, so a machine set to 7E1 works on a
// virtual port; on a real port a refused setting raises SerialError.
//
// A port of a device server on the network opens without waiting for the server: the port is
// opening, and not open, until the connection stands or fails. Settings and lines set meanwhile
// are kept, as on a closed port, and go to the port as it opens.
class QtSerialComponent : public SerialComponent {
 public:
  // Over the driver of whatever the COM number stands for (PortDriver).
  QtSerialComponent();
  explicit QtSerialComponent(std::unique_ptr<SerialDriver> driver, Clock& clock = TheClock());
  ~QtSerialComponent() override;
  QtSerialComponent(const QtSerialComponent&) = delete;
  QtSerialComponent& operator=(const QtSerialComponent&) = delete;

  bool IsOpen() const override;
  void SetOpen(bool open) override;
  bool IsOpening() const override { return opening_; }
  int InCount() override;
  int OutCount() override;
  void FlushInput() override;
  void SendByte(int code) override;
  void SendText(const QByteArray& text) override;
  int ReadInput(QByteArray& text) override;
  QString LastError() const override;
  int OutputThrownAwayAtClose() const override { return thrownAwayAtClose_; }

  // True while an Xoff from the other side holds the output (Xon/Xoff flow only).
  bool IsHeldByXoff() const { return heldByXoff_; }
  // What the log calls the port: its COM number unless named otherwise (a served line's port is
  // its section's, whatever COM number its settings carry).
  void SetLogName(QString name) { logName_ = std::move(name); }
  QString LogName() const;
  bool OutputHeld() const override { return heldByXoff_; }

  // For a program that serves many lines at once: text for a pseudo-terminal is gathered into
  // larger pieces, handed over when a piece is full or at the component's own (coarser) poll, and
  // a full pseudo-terminal is filled again after a pause rather than at each chance. A single
  // character (an Xon or Xoff) still goes at once. The bytes and their order are the same; only
  // fewer hand-overs carry them.
  void SetBulkVirtualLine(bool bulk);
  // Paces a pseudo-terminal by the line time of its settings, as a real port: what waits in the
  // pseudo-terminal is then what a UART would hold, and no more. For trying how a program keeps a
  // real line fed, where a pseudo-terminal's own buffer would hide a late hand-over.
  void SetPaceVirtualLine(bool pace);

 protected:
  void ApplyLineSettings() override;
  void ApplyModemLines() override;

 private:
  struct ModemLines {
    bool dtr = false;
    bool rts = false;
  };

  void Open();
  // What an open does once the driver has opened: pacing, and the lines, given each of these in
  // turn.
  void FinishOpen(const std::vector<ModemLines>& lines);
  // The driver's open under way has settled.
  void OnOpenSettled();
  void Close();
  // Opens a device that refused the settings at eight bits without parity, and keeps it open
  // only when it is a pseudo-terminal. False, with the reason kept, otherwise.
  bool OpenAsVirtualLine();
  LineSettings Settings() const;
  void UpdatePacing();
  void UpdatePollInterval();
  // Sets one line setting on the open port: a refusal raises SerialError on a real port and is
  // kept quietly on a pseudo-terminal.
  template <typename Setter>
  void ApplyToPort(const char* what, Setter setter);
  void ApplyModemLines(bool dtr, bool rts);
  void ApplyRts(bool raised);
  void RequireLine() const;

  // Moves what the driver has received into the receive buffer, acting on Xon/Xoff; how many
  // bytes it read.
  qsizetype TakeInput();
  // How many bytes the driver may be asked for now.
  qint64 InputRoom() const;
  // Takes new input at most every few tenths of a millisecond: the receive path asks for the
  // count three times per character.
  void TakeInputSometimes();
  // How many more bytes the component takes in under RTS/CTS before it holds the machine.
  qint64 HardwareFlowRoom() const;
  void LimitReadingForFlow();

  // Hands the driver what it may have of the queue now.
  void Pump();
  void PumpSometimes();
  // Has the output poll hand over what waits, unless an Xoff holds it.
  void PollSoon();
  void PumpByLineTime();
  void PumpPieces();
  void PumpAll();
  // A pseudo-terminal under SetBulkVirtualLine: larger pieces, and a refused hand-over tried again
  // after a pause rather than on the driver's notice.
  bool ServesInBulk() const;
  // Hands the driver up to size bytes of the queue; how many it took.
  qint64 HandOver(int size);
  void AskDriverQueue();
  int QueuedBytes() const { return static_cast<int>(outQueue_.size() - outHead_); }
  void DropSentBytes();
  void UpdatePollTimer();
  void OnTick();

  void LoseLine(const QString& reason);
  // Seconds on the clock, never going back (the time of day does at midnight).
  double Elapsed();

  std::unique_ptr<SerialDriver> driver_;
  Clock& clock_;
  std::unique_ptr<Ticker> outputPoll_;
  LinePacer pacer_;
  QString lastError_;
  bool opening_ = false;
  LineSettings openedAt_;  // the settings the driver was given as it began to open
  // The lines as the open began and at each change while it was under way.
  std::vector<ModemLines> linesWhileOpening_;
  bool virtualLine_ = false;  // a pseudo-terminal: no framing, no modem lines, no output queue
  bool bulkVirtualLine_ = false;
  bool paceVirtualLine_ = false;
  double refusedAt_ = -1;  // when a full pseudo-terminal last refused a hand-over, if pausing
  bool lost_ = false;         // the device went away while open
  int thrownAwayAtClose_ = 0;

  SteadySeconds steady_;

  QByteArray outQueue_;
  qsizetype outHead_ = 0;  // bytes of outQueue_ already handed to the driver
  int driverQueued_ = 0;   // the driver's output queue when last asked
  bool heldByXoff_ = false;
  QString logName_;
  bool pumping_ = false;
  double lastPump_ = -1;
  double lastDriverAsk_ = -1;

  QByteArray inQueue_;
  double lastInputTaken_ = -1;
};

}  // namespace quorva
