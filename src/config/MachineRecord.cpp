/*
 * Builds the record a newly added machine starts with, setting all sixteen fields in the order of
 * the enum, numbers as text like the rest.
 */
#include "config/MachineRecord.h"

namespace quorva {

MachineRecord MachineRecord::NewMachine() {
  MachineRecord r;
  r[Field::MCNAME] = QStringLiteral("NEW");
  r[Field::MCPORT] = QStringLiteral("1");
  r[Field::MCMODE] = QStringLiteral("STANDARD");
  r[Field::MCCOMPAR] = QStringLiteral("Unused");
  r[Field::MCFOLDER] = QStringLiteral("Unused");
  r[Field::MCFLOW] = QStringLiteral("1");
  r[Field::MCCRLF] = QStringLiteral("ON");
  r[Field::MCBLKTIC] = QStringLiteral("5");
  r[Field::MCBLKNUL] = QStringLiteral("OFF");
  // Prefix and extension start empty, as a fresh QString already is; the lines keep the list
  // complete.
  r[Field::MCPREFIX] = QString();
  r[Field::MCEXTENS] = QString();
  r[Field::MCDRATE] = QStringLiteral("1200");
  r[Field::MCDBITS] = QStringLiteral("7");
  r[Field::MCPARITY] = QStringLiteral("Even");
  r[Field::MCSBITS] = QStringLiteral("1");
  r[Field::MCEOB] = QStringLiteral("CRLF");
  return r;
}

}  // namespace quorva
