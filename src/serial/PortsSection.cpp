/*
 * Reads the mapping of COM numbers to devices from an ini file and checks it entry by entry.
 * ReadPortsSection finds the section through IsPortsSection, gets each value through Text and each
 * number through ComNumber, and either stores the entry or adds one message to problems, so a bad
 * entry never stops the rest from being read.
 */
#include "serial/PortsSection.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quorva {

namespace {

// The most COM numbers a system names (Windows goes to COM256).
constexpr int kMostComNumber = 256;

// A value as written: QSettings reads one with a comma as a list.
QString Text(const QSettings& file, const QString& key) {
  const QVariant value = file.value(key);
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',');
  return value.toString().trimmed();
}

// The number of "COM3" (any letter case); 0 when the key is no COM number.
int ComNumber(const QString& key) {
  if (!key.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)) return 0;
  const QString digits = key.mid(3);
  bool isNumber = false;
  const int number = digits.toInt(&isNumber);
  // toInt alone would take "+3" and "03"; requiring a first digit from 1 to 9 refuses both, and
  // also zero and negative numbers.
  const bool plain = !digits.isEmpty() && digits.front().isDigit() && digits.front() != u'0';
  return isNumber && plain && number <= kMostComNumber ? number : 0;
}

}  // namespace

bool IsPortsSection(const QString& section) {
  return section.compare(QLatin1StringView(kPortsSection), Qt::CaseInsensitive) == 0;
}

PortMap ReadPortsSection(const QString& configPath, QStringList& problems) {
  PortMap map;
  if (!QFileInfo(configPath).isFile()) return map;
  QSettings file(configPath, QSettings::IniFormat);
  for (const QString& section : file.childGroups()) {
    // Should the section appear under several spellings, their entries share one map and origin
    // names the last one read.
    if (!IsPortsSection(section)) continue;
    map.origin = QStringLiteral("[%1] in %2").arg(section, QDir::toNativeSeparators(configPath));
    file.beginGroup(section);
    for (const QString& key : file.childKeys()) {
      const QString value = Text(file, key);
      const QString entry = QStringLiteral("[%1] %2=%3").arg(section, key, value);
      const int com = ComNumber(key);
      // Checked before the COM number, so that a section meant as a line gets this explanation and
      // not the general one about keys.
      if (key.compare(QStringLiteral("Port"), Qt::CaseInsensitive) == 0 ||
          key.compare(QStringLiteral("Machine"), Qt::CaseInsensitive) == 0) {
        problems << QStringLiteral(
                        "%1: [%2] maps COM numbers to devices and is no line; give "
                        "the line a section of another name")
                        .arg(entry, section);
        continue;
      }
      if (com == 0) {
        problems << QStringLiteral(
                        "%1: a COM number from COM1 to COM%2 is wanted before the "
                        "\"=\", e.g. COM1=/dev/ttyUSB0")
                        .arg(entry)
                        .arg(kMostComNumber);
        continue;
      }
      const PortTarget target = ReadPortTarget(value);
      // The checks run in this order and the first that fails gives the entry's only message.
      if (value.isEmpty()) {
        problems << QStringLiteral(
                        "%1: a device or a network target is wanted after the \"=\", "
                        "e.g. COM%2=/dev/ttyUSB0")
                        .arg(entry)
                        .arg(com);
      } else if (!target.problem.isEmpty()) {
        problems << QStringLiteral("%1: %2").arg(entry, target.problem);
#ifndef Q_OS_WIN
      } else if (!target.IsNetwork() && !QDir::isAbsolutePath(value)) {
        // A bare "ttyUSB0" ends here, with /dev/ttyUSB0 as the suggestion.
        problems << QStringLiteral("%1: the device's whole path is wanted, e.g. /dev/%2")
                        .arg(entry, value);
#endif
      } else if (map.byComNumber.count(com) != 0) {
        // Keys such as COM3 and com3 give the same number; the first one accepted stays. A refused
        // entry never claims its number.
        problems
            << QStringLiteral("%1: COM%2 is mapped twice in [%3]").arg(entry).arg(com).arg(section);
      } else {
        // The map keeps the text; the parsed target served only for checking.
        map.byComNumber[com] = value;
      }
    }
    file.endGroup();
  }
  return map;
}

}  // namespace quorva
