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
class PortControl {
 public:
  // The description shown in place of a machine's details when its port cannot be opened.
  static const QString kAttentionText;

  PortControl(SerialComponent& port, const MachineTable& machines, PortFailureView& view);

  // Closes the port, loads machine's settings into it, works out its block end and opens it again
  // with DTR and RTS raised; marks the machine when that fails. Does nothing for machine 0 (none
  // selected).
  void ConfigurePort(int machine);

  // Holds and releases a CNC that is sending to the port.
  ReceivePacer& Pacer() { return pacer_; }

  // The characters the senders write at the end of every block for the machine configured last.
  const QByteArray& TxBlockEnd() const { return txBlockEnd_; }

 private:
  // Loads the settings into the closed port; false when a setting cannot be used.
  bool LoadSettings(const MachineRecord& machine);
  bool HasMachine(int machine) const { return machine > 0 && machine <= machines_.MachineCount(); }
  // Shows the port failure display; details, for the operator who asks why, tell what was tried
  // and what to do. A port that did not open is looked at as the system sees it.
  void ShowPortFailure(const QString& reason);
  void ShowFailure(const QString& reason);
  void ShowFailure(const QString& reason, const QString& details);

  // The machine being configured.
  int machine_ = 0;

  SerialComponent& port_;
  const MachineTable& machines_;
  PortFailureView& view_;
  QByteArray txBlockEnd_;
  ReceivePacer pacer_{port_};
};

}  // namespace quorva
