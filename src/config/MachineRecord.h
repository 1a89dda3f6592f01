#pragma once

#include <QString>
#include <array>
#include <cstddef>

namespace quorva {

// The settings of one machine, each a text under its key, in the order the settings file keeps
// them. Values are held exactly as read or stored; numbers are converted only where used.
enum class Field : std::size_t {
  MCNAME,
  MCPORT,
  MCMODE,
  MCCOMPAR,
  MCFOLDER,
  MCFLOW,
  MCCRLF,
  MCBLKTIC,
  MCBLKNUL,
  MCPREFIX,
  MCEXTENS,
  MCDRATE,
  MCDBITS,
  MCPARITY,
  MCSBITS,
  MCEOB,
};

inline constexpr std::size_t kFieldCount = 16;

// The keys of the fields, in field order.
inline constexpr std::array<const char*, kFieldCount> kFieldKeys = {
    "MCNAME",   "MCPORT",   "MCMODE",   "MCCOMPAR", "MCFOLDER", "MCFLOW",   "MCCRLF",  "MCBLKTIC",
    "MCBLKNUL", "MCPREFIX", "MCEXTENS", "MCDRATE",  "MCDBITS",  "MCPARITY", "MCSBITS", "MCEOB"};

class MachineRecord {
 public:
  const QString& operator[](Field field) const { return values_[static_cast<std::size_t>(field)]; }
  QString& operator[](Field field) { return values_[static_cast<std::size_t>(field)]; }
  const QString& At(std::size_t index) const { return values_[index]; }
  QString& At(std::size_t index) { return values_[index]; }

  // A machine as Add Machine creates it, named "NEW".
  static MachineRecord NewMachine();

  bool operator==(const MachineRecord&) const = default;

 private:
  std::array<QString, kFieldCount> values_;
};

}  // namespace quorva
