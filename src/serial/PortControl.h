#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "config/MachineTable.h"
#include "serial/PortFailureView.h"
#include "serial/ReceivePacer.h"
#include "serial/SerialComponent.h"

namespace quorva {

// The characters that end every block for a machine's MCEOB ("CRLF", "LF", "CR", "CRLFLF");
// nothing for a text that names none.
std::optional<QByteArray> BlockEndOf(const QString& blockEnd);

// Turns a machine's settings into port settings, and paces a CNC that is sending to us.
// Loads machine's settings into the closed port and works out its block end; the reason, for the
// operator, when a setting cannot be used (the port is then left as it was for that setting).
std::optional<QString> LoadMachineSettings(SerialComponent& port, const MachineRecord& machine,
                                           QByteArray& blockEnd);

// Another program that may hold the machine's line (a running quorva-serve). A line it serves
// goes on listening there while its machine is only selected in the window; the window borrows it
// for each of its own transfers and gives it back when the transfer ends.
class PortLender {
 public:
  virtual ~PortLender() = default;
  // What serves the line of COM number portIndex + 1 (the service's section for it); nothing when
  // nothing does, or no service answers.
  virtual std::optional<QString> ServedBy(int portIndex) = 0;
  // Asks for the line of COM number portIndex + 1; what holds it, when it will not be lent now.
  virtual std::optional<QString> Borrow(int portIndex) = 0;
  // The ports borrowed are closed: they may be taken back.
  virtual void GiveBack() = 0;
};

class PortControl {
 public:
  // The description shown in place of a machine's details when its port cannot be opened.
  static const QString kAttentionText;

  PortControl(SerialComponent& port, const MachineTable& machines, PortFailureView& view);
  ~PortControl();
  PortControl(const PortControl&) = delete;
  PortControl& operator=(const PortControl&) = delete;

  // Closes the port, loads machine's settings into it, works out its block end and opens it again
  // with DTR and RTS raised; marks the machine when that fails. Does nothing for machine 0 (none
  // selected).
  //
  // A port whose open is under way (a device server being connected) does not hold the window:
  // ConfigurePort returns, and the steps after that open run, in their order, once it has opened
  // or failed; the port is not open meanwhile. A ConfigurePort or a close of the port before then
  // gives them up. A failure is shown only while the window still shows the machine.
  void ConfigurePort(int machine);
  // A line that lender serves is not opened by ConfigurePort: it is left to the service, which
  // goes on listening there, and the machine counts as usable; a transfer borrows it (ClaimLine).
  // Without a lender, as without a running service, every port is opened at once.
  void SetLender(PortLender* lender) { lender_ = lender; }

  // A transfer (a Send, a receive) takes machine's line: a line the service serves is borrowed
  // and the port opened with the machine's settings, waiting, with the window taking clicks, for
  // a device server's open to settle; a port of the window's own is left as it is. What the
  // operator is told when the line cannot be had now (the service will not lend it, or another
  // machine was selected while it opened); nothing otherwise, whether or not the port is then
  // open (the caller looks).
  std::optional<QString> ClaimLine(int machine);
  // The transfer that claimed the line has ended: a borrowed line is closed and given back to the
  // service; a port of the window's own stays open.
  void ReleaseLine();
  // Borrows machine's served line for ports of the caller's own (the port scan's); the port here
  // stays closed, and the next ConfigurePort gives the line back. What holds the line when the
  // service will not lend it; nothing otherwise, and nothing for a line it does not serve.
  std::optional<QString> BorrowLine(int machine);
  // What serves the line of portIndex and keeps it from ports of the window's own: the service's
  // name for the line; nothing when the window may open it (nothing serves it, or it is borrowed).
  std::optional<QString> LineServedBy(int portIndex);
  // Whether the machine configured last can be used by a transfer: its port is open, or its line
  // is served and will be borrowed.
  bool PortUsable() const { return served_ || port_.IsOpen(); }

  // Whether a ConfigurePort waits for its port's open to settle.
  bool Configuring() const { return configuring_ && port_.IsOpening(); }

  // Holds and releases a CNC that is sending to the port.
  ReceivePacer& Pacer() { return pacer_; }

  // The characters the senders write at the end of every block for the machine configured last.
  const QByteArray& TxBlockEnd() const { return txBlockEnd_; }

 private:
  // What comes after an open of the port configuration: the close and second open, then the
  // check that the port is open.
  enum class AfterOpen { kOpenAgain, kCheck };

  bool HasMachine(int machine) const { return machine > 0 && machine <= machines_.MachineCount(); }
  // Loads the settings of machine number into the closed port; false when a setting cannot be
  // used.
  bool LoadSettings(int number, const MachineRecord& machine);
  // The port has opened once: it is closed and opened again, then checked.
  void OpenAgain(int machine);
  // Raises RTS and DTR on a port that is open, or shows the failure.
  void Check(int machine);
  // Whether the open just asked for is under way; the step after it then runs once it settles.
  bool AwaitOpen(int machine, AfterOpen next);
  // Shows the port failure display for the machine, while the window shows it; details, for
  // the operator who asks why, tell what was tried and what to do. A port that did not open is
  // looked at as the system sees it.
  void ShowPortFailure(int machine, const QString& reason);
  void ShowFailure(int machine, const QString& reason);
  void ShowFailure(int machine, const QString& reason, const QString& details);
  // Opens the port after its settings are loaded: opened, closed and opened again, then checked;
  // a device server's open goes on from the event loop.
  void OpenPort(int machine);
  // Closes the port and gives a borrowed line back.
  void ReturnLine();

  SerialComponent& port_;
  const MachineTable& machines_;
  PortFailureView& view_;
  QByteArray txBlockEnd_;
  bool configuring_ = false;
  PortLender* lender_ = nullptr;
  int machine_ = 0;        // the machine configured last
  bool served_ = false;    // its line is the service's, not borrowed now
  bool borrowed_ = false;  // a line is borrowed from the service for a transfer
  ReceivePacer pacer_{port_};
};

}  // namespace quorva
