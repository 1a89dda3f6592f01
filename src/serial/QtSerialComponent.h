#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

#include "serial/SerialComponent.h"

namespace quorva {

// The serial component over a real port (or a pseudo-terminal standing in for one), through
// QSerialPort on the thread that creates it.
//
// Output goes through the component's own queue, which it hands to the driver itself. With
// Xon/Xoff it does the flow control itself, with the driver's software flow control off: many
// USB adapters ignore Xoff in the driver, QSerialPort's software flow lets any byte resume output
// (IXANY), and a CNC may take only a few characters after its Xoff. So it reads every byte as it
// arrives, holds its queue on Xoff, releases it on Xon, and keeps the driver's queue down to a
// few characters. Xon and Xoff never reach ReadInput then. With RTS/CTS the driver does the flow
// control and gets everything at once; the component then leaves input in the driver once
// InHighLimit bytes wait unread, so that the driver's RTS holds the machine.
//
// A pseudo-terminal has no line: it cannot take 7 data bits or parity and has no modem lines.
// Those settings are kept there instead of failing, so a machine set to 7E1 works on a virtual
// port; on a real port a refused setting raises SerialError.
class QtSerialComponent : public SerialComponent {
 public:
  QtSerialComponent();
  ~QtSerialComponent() override;
  QtSerialComponent(const QtSerialComponent&) = delete;
  QtSerialComponent& operator=(const QtSerialComponent&) = delete;

  bool IsOpen() const override;
  void SetOpen(bool open) override;
  int InCount() override;
  int OutCount() override;
  void FlushInput() override;
  void SendByte(int code) override;
  void SendText(const QByteArray& text) override;
  int ReadInput(QByteArray& text) override;
  QString LastError() const override;

  // True while an Xoff from the other side holds the output (Xon/Xoff flow only).
  bool IsHeldByXoff() const { return heldByXoff_; }

 protected:
  void ApplyLineSettings() override;
  void ApplyModemLines() override;

 private:
  void Open();
  void Close();
  // Opens a device that refused the settings at eight bits without parity, and keeps it open
  // only when it is a pseudo-terminal. False, with the reason kept, otherwise.
  bool OpenAsVirtualLine();
  bool IsPseudoTerminal();
  void CopySettingsToPort();
  // Sets one line setting on the open port: a refusal raises SerialError on a real port and is
  // kept quietly on a pseudo-terminal.
  template <typename Setter>
  void ApplyToPort(const char* what, Setter setter);
  void ApplyRts();
  void RequireLine() const;

  // Moves what QSerialPort has read into the receive buffer, acting on Xon/Xoff.
  void TakeInput();
  // Asks the driver for input now, not waiting for the event loop.
  void PollInput();
  // Takes new input at most every few tenths of a millisecond: the receive path asks for the
  // count three times per character.
  void PollInputSometimes();
  // How many more bytes the component takes in under RTS/CTS before it holds the machine.
  qint64 HardwareFlowRoom() const;
  void LimitReadingForFlow();

  // Hands the driver what it may have of the queue now.
  void Pump();
  void PumpSometimes();
  void PumpPaced();
  void PumpAll();
  // How many bytes the driver may hold at once under Xon/Xoff.
  int PacedDriverQueue() const;
  int QueuedBytes() const { return static_cast<int>(outQueue_.size() - outHead_); }
  void DropSentBytes();
  void UpdatePollTimer();
  void WaitForDriverRoom();

  void OnPortError(QSerialPort::SerialPortError error);
  void LoseLine(const QString& reason);

  QSerialPort port_;
  QTimer outputPoll_;
  std::unique_ptr<QSocketNotifier> driverRoom_;  // wakes the queue when a full driver has room
  QString deviceName_;
  QString lastError_;
  bool virtualLine_ = false;  // a pseudo-terminal: no framing, no modem lines, no output queue
  bool lost_ = false;         // the device went away while open
  bool closing_ = false;

  QByteArray outQueue_;
  qsizetype outHead_ = 0;  // bytes of outQueue_ already handed to the driver
  int driverQueued_ = 0;   // the driver's output queue when last asked
  bool heldByXoff_ = false;
  bool pumping_ = false;
  QElapsedTimer sincePump_;
  QElapsedTimer sinceDriverAsked_;

  QByteArray inQueue_;
  QElapsedTimer sinceInputPolled_;
};

}  // namespace quorva
