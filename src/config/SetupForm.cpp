/*
 * Converts between a machine's stored text record and the list indexes, texts and checks a dialog
 * can hold. The constructor either adds a row and starts from the defaults, or reads an existing
 * row through FillFrom. Store goes the other way: RecordFrom builds a complete record,
 * StoreRefusal judges it, and only an accepted record replaces the row in the table. The table is
 * held by reference, so a successful Store is seen at once by other users of the same table.
 */
#include "config/SetupForm.h"

#include <QFileInfo>

#include "common/Rates.h"
#include "common/TextNumbers.h"
#include "config/SettingRefusals.h"

namespace quorva {

// The order within these lists matters. MCFLOW is stored as an index and MCPORT as an index plus
// one, so reordering kFlows or kPorts would change what existing records mean. The defaults in
// Choices are positions as well.
const QStringList SetupForm::kModes = {"STANDARD", "FANUC", "PULLMAX", "OKUMA"};
const QStringList SetupForm::kPorts = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"};
const QStringList SetupForm::kRates = RateTexts();
const QStringList SetupForm::kFlows = {"None", "Xon/Xoff", "RTS/CTS", "Xon/Xoff - (Wait Xon)",
                                       "Xon/Xoff - (Wait Any)"};
const QStringList SetupForm::kDataBits = {"7", "8"};
const QStringList SetupForm::kStopBits = {"1", "2"};
const QStringList SetupForm::kParities = {"None", "Odd", "Even"};
const QStringList SetupForm::kBlockEnds = {"CRLF", "LF", "CRLFLF", "CR"};
const QStringList SetupForm::kBlockDelays = {"Fast", "0", "1", "2", "3", "4",
                                             "5",    "6", "7", "8", "9"};
const QList<int> SetupForm::kFontSizes = {8, 10, 12, 14, 16, 18};

namespace {

const QString kUnused = QStringLiteral("Unused");

// The entry with exactly this text, or fallback.
int IndexOf(const QStringList& list, const QString& text, int fallback) {
  const qsizetype at = list.indexOf(text);
  return at >= 0 ? static_cast<int>(at) : fallback;
}

// An entry chosen by a number: the first entry when the number is outside the list.
int IndexByNumber(const QStringList& list, double number) {
  // Both ends are checked: a stored port of 9 arrives here as 8, which is past the six ports, and
  // gives entry 0, COM1.
  const long long index = RoundHalfEven(number);
  return index >= 0 && index < list.size() ? static_cast<int>(index) : 0;
}

QString OnOff(bool on) {
  return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

}  // namespace

SetupForm::SetupForm(MachineTable& machines, bool adding, int machine,
                     const QString& programFolder)
    : machines_(machines), adding_(adding) {
  if (adding_) {
    // The count must rise first, because the new row's number is then read back from the table as
    // its last one: with 3 machines the count becomes 4 and row 4 is edited.
    machines_.SetMachineCount(machines_.MachineCount() + 1);
    editedMachine_ = machines_.MachineCount();
    choices_ = Choices{};
    choices_.folder = programFolder;
    // A size the list lacks, such as 11, leaves fontSize empty, and Store then keeps the table's
    // size as it is.
    if (kFontSizes.contains(machines_.FontSize())) choices_.fontSize = machines_.FontSize();
  } else {
    editedMachine_ = machine;
    choices_ = FillFrom(machines_.Machine(editedMachine_), machines_.FontSize(), programFolder);
  }
}

SetupForm::Choices SetupForm::FillFrom(const MachineRecord& record, int fontSize,
                                       const QString& programFolder) {
  Choices c;
  c.name = record[Field::MCNAME];
  // Ports are stored from 1 and indexed from 0: "3" gives index 2, COM3, and RecordFrom adds the 1
  // again.
  c.port = IndexByNumber(kPorts, LeadingNumber(record[Field::MCPORT]) - 1);
  c.mode = IndexOf(kModes, record[Field::MCMODE], 0);
  // Going through a number and back makes the value, not its spelling, decide the match.
  c.rate = IndexOf(kRates, FormatNumber(LeadingNumber(record[Field::MCDRATE])), 0);
  // The fallback is the default c still holds, so an unknown parity becomes Even, whereas an
  // unknown mode or rate takes the first entry.
  c.parity = IndexOf(kParities, record[Field::MCPARITY], c.parity);
  c.dataBits = IndexOf(kDataBits, record[Field::MCDBITS], 0);
  c.stopBits = IndexOf(kStopBits, record[Field::MCSBITS], 0);
  const QString& folder = record[Field::MCFOLDER];
  // Only a real folder can be shown; "Unused" must not be taken for one beside the program.
  const QFileInfo info(folder);
  c.folder = !folder.isEmpty() && info.isAbsolute() && info.isDir() ? folder : programFolder;
  c.flow = IndexByNumber(kFlows, LeadingNumber(record[Field::MCFLOW]));
  c.forceCrLf = record[Field::MCCRLF] == u"ON";
  c.blockDelay = IndexOf(kBlockDelays, record[Field::MCBLKTIC], 0);
  c.blockSpace = record[Field::MCBLKNUL] == u"ON";
  c.blockEnd = IndexOf(kBlockEnds, record[Field::MCEOB], c.blockEnd);
  c.prefix = TrimSpaces(record[Field::MCPREFIX]);
  c.extension = TrimSpaces(record[Field::MCEXTENS]);
  if (kFontSizes.contains(fontSize)) c.fontSize = fontSize;
  return c;
}

std::optional<QString> SetupForm::Store() {
  // This changes the choices before the check below, so "NEW" stays in them even when the record
  // is refused.
  if (TrimSpaces(choices_.name).isEmpty()) choices_.name = QStringLiteral("NEW");
  MachineRecord& record = machines_.Machine(editedMachine_);
  // The record is built apart from the row, so that a refusal leaves both the row and the font
  // size untouched.
  const MachineRecord stored = RecordFrom(choices_, record);
  if (auto refusal = StoreRefusal(stored)) return refusal;
  record = stored;
  if (choices_.fontSize) machines_.SetFontSize(*choices_.fontSize);
  return std::nullopt;
}

MachineRecord SetupForm::RecordFrom(const Choices& c, const MachineRecord& keep) {
  // Starts from a new record and takes only the folder from keep. A field added to MachineRecord
  // needs a line here, or saving will not carry over its stored value.
  MachineRecord r;
  r[Field::MCNAME] = c.name;
  r[Field::MCPORT] = QString::number(c.port + 1);
  // value() returns an empty text for an index outside the list, such as the -1 of a combo box
  // without a selection, where operator[] would be out of bounds.
  r[Field::MCMODE] = kModes.value(c.mode);
  r[Field::MCCOMPAR] = kUnused;
  // The default data folder is chosen where programs are opened; editing a baud rate must not
  // make the operator's folder vanish.
  r[Field::MCFOLDER] = keep[Field::MCFOLDER].isEmpty() ? kUnused : keep[Field::MCFOLDER];
  r[Field::MCFLOW] = QString::number(c.flow);
  r[Field::MCCRLF] = OnOff(c.forceCrLf);
  r[Field::MCBLKTIC] = kBlockDelays.value(c.blockDelay);
  r[Field::MCBLKNUL] = OnOff(c.blockSpace);
  r[Field::MCPREFIX] = TrimSpaces(c.prefix);
  r[Field::MCEXTENS] = TrimSpaces(c.extension);
  r[Field::MCDRATE] = kRates.value(c.rate);
  r[Field::MCDBITS] = kDataBits.value(c.dataBits);
  r[Field::MCPARITY] = kParities.value(c.parity);
  r[Field::MCSBITS] = kStopBits.value(c.stopBits);
  r[Field::MCEOB] = kBlockEnds.value(c.blockEnd);
  return r;
}

// Strips only the space character, so tabs stay. For "  A B " begin stops at 2 and end at 5, which
// gives "A B"; for spaces alone the two meet and the result is empty.
QString SetupForm::TrimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  return text.mid(begin, end - begin);
}

}  // namespace quorva
