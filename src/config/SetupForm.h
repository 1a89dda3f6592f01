#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "config/MachineTable.h"

namespace quorva {

// What the setup dialog edits, without its widgets: the lists and their defaults, filling the
// choices from a machine's record (a stored value the lists do not hold falls back, it is never
// reported), and storing them back. A machine added through the dialog gets the defaults.
class SetupForm {
 public:
  static const QStringList kModes;
  static const QStringList kPorts;
  static const QStringList kRates;
  static const QStringList kFlows;
  static const QStringList kDataBits;
  static const QStringList kStopBits;
  static const QStringList kParities;
  static const QStringList kBlockEnds;
  static const QStringList kBlockDelays;
  static const QList<int> kFontSizes;

  // What the dialog's controls hold: an index into each list, the boxes' texts and the checks.
  struct Choices {
    QString name;
    int mode = 0;
    int port = 0;
    int rate = 3;  // 1200
    int flow = 1;  // Xon/Xoff
    int dataBits = 0;
    int stopBits = 0;
    int parity = 2;  // Even
    int blockEnd = 0;
    int blockDelay = 6;  // 5
    bool blockSpace = false;
    bool forceCrLf = true;
    QString prefix;
    QString extension;
    // The folder the hidden folder list shows.
    QString folder;
    // The checked font-size entry, when one is.
    std::optional<int> fontSize;

    bool operator==(const Choices&) const = default;
  };

  // Opens the form on a machine. Adding raises the machine count and edits the new last row;
  // otherwise it edits the current machine and fills the choices from its record.
  // machine: the machine to edit; adding makes a new one instead.
  SetupForm(MachineTable& machines, bool adding, int machine, const QString& programFolder);

  int EditedMachine() const { return editedMachine_; }
  bool Adding() const { return adding_; }
  Choices& Values() { return choices_; }
  const Choices& Values() const { return choices_; }

  // The choices for a record; folders that do not exist show programFolder.
  static Choices FillFrom(const MachineRecord& record, int fontSize, const QString& programFolder);

  // Stores the choices into the edited machine's record and the checked font size into the
  // table; a name of nothing but spaces becomes "NEW" first, in the choices too. When a value
  // cannot go into the settings file as it is, stores nothing and returns why, for the operator.
  [[nodiscard]] std::optional<QString> Store();

  // The record the choices give; the folder comes from keep, since the dialog does not choose it.
  static MachineRecord RecordFrom(const Choices& choices, const MachineRecord& keep);

  // The text between leading and trailing spaces.
  static QString TrimSpaces(const QString& text);

 private:
  MachineTable& machines_;
  bool adding_;
  int editedMachine_;
  Choices choices_;
};

}  // namespace quorva
