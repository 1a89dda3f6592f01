#pragma once

#include <QString>
#include <optional>

#include "config/MachineRecord.h"

namespace quorva {

// What keeps a text out of the settings file.
enum class SettingFault {
  // A line break would start a line of its own in the file and set another key there.
  kLineBreak,
  // A character the file's encoding cannot carry would come back as another one.
  kUnwritable,
  // A machine name equal to a marker of the reader ends the machine list at the next start,
  // losing the machine and every one after it.
  kMarkerName,
};

// Whether the value can be written into the file as it stands.
std::optional<SettingFault> WriteFault(const QString& value);

// Whether the value can be stored in the field: as WriteFault, and for a name also the markers.
std::optional<SettingFault> StoreFault(Field field, const QString& value);

// What the operator is told when a value is refused; nothing when it can be stored.
std::optional<QString> StoreRefusal(Field field, const QString& value);
// The same for the first field of a record that cannot be stored.
std::optional<QString> StoreRefusal(const MachineRecord& record);

// The field as the operator knows it, for messages: "machine name", "default data folder", ...
QString FieldDescription(Field field);

}  // namespace quorva
