/*
 * Decides whether a text may go into the settings file and words the refusal for the operator.
 * WriteFault checks what holds for any value, StoreFault adds the rule for names, and StoreRefusal
 * turns the fault into a message. The first fault found is the one reported, so a line break hides
 * an unwritable character.
 */
#include "config/SettingRefusals.h"

#include "common/LocalText.h"
#include "config/SettingsFile.h"

namespace quorva {

std::optional<SettingFault> WriteFault(const QString& value) {
  if (value.contains(u'\r') || value.contains(u'\n')) return SettingFault::kLineBreak;
  if (!EncodeLocalText(value)) return SettingFault::kUnwritable;
  return std::nullopt;
}

std::optional<SettingFault> StoreFault(Field field, const QString& value) {
  if (const auto fault = WriteFault(value)) return fault;
  // Only the name is compared, because the loader ends its list on the name alone; for another key
  // that is absent it stores the marker text as the value, and such a record must still pass.
  if (field == Field::MCNAME && (value == kNoIniFile || value == kNoSection || value == kNoValue)) {
    return SettingFault::kMarkerName;
  }
  return std::nullopt;
}

QString FieldDescription(Field field) {
  switch (field) {
    case Field::MCNAME:
      return QStringLiteral("machine name");
    case Field::MCFOLDER:
      return QStringLiteral("default data folder");
    case Field::MCPREFIX:
      return QStringLiteral("prefix");
    case Field::MCEXTENS:
      return QStringLiteral("file name extension");
    default:
      break;
  }
  // Other fields go by their key: MCPORT gives "setting MCPORT".
  return QStringLiteral("setting %1")
      .arg(QString::fromLatin1(kFieldKeys[static_cast<std::size_t>(field)]));
}

std::optional<QString> StoreRefusal(Field field, const QString& value) {
  const auto fault = StoreFault(field, value);
  if (!fault) return std::nullopt;
  switch (*fault) {
    case SettingFault::kLineBreak:
      return QStringLiteral(
                 "The %1 cannot hold a line break: in the settings file it would change other "
                 "settings.")
          .arg(FieldDescription(field));
    case SettingFault::kUnwritable:
      return QStringLiteral("The %1 holds a character that cannot be written to the settings file.")
          .arg(FieldDescription(field));
    // Leaves the switch for the message below, which quotes the value itself because only a name
    // can have this fault.
    case SettingFault::kMarkerName:
      break;
  }
  return QStringLiteral(
             "\"%1\" cannot be the name of a machine: the settings file uses it as a marker, and "
             "at the next start this machine and every machine after it would be lost.")
      .arg(value);
}

std::optional<QString> StoreRefusal(const MachineRecord& record) {
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    // Calls the overload for a single field; the first refusal in field order ends the search.
    if (auto refusal = StoreRefusal(static_cast<Field>(f), record.At(f))) return refusal;
  }
  return std::nullopt;
}

}  // namespace quorva
