/*
 * Reads the service's INI file into lines to serve, refused sections and problems to report.
 * ReadServeConfig walks the sections in the file's order, and ReadLine builds each line from a
 * machine in the window's settings file or from the section's own port keys. Problems gather in
 * one shared list; ReadLine refuses a section when the list has grown since it began. Lines that
 * share a port are taken out last, once all are known. NeedsNewPort and DescribeLine work on
 * finished lines, comparing two or putting one into words.
 */
#include "serve/ServeConfig.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <map>
#include <optional>

#include "config/MachineTable.h"
#include "config/SettingsFile.h"
#include "config/SetupForm.h"
#include "common/TextNumbers.h"
#include "serial/PortsSection.h"
#include "serve/ServeRules.h"

namespace quorva {

namespace {

// ReadLine treats a folder with this text like an empty one.
const QString kUnused = QStringLiteral("Unused");

// The machine keys a line of the service's own may set, with the values the setup dialog offers.
const std::map<Field, QStringList>& MachineKeyValues() {
  // ReadLine uses this in two ways: for a Port= line the lists are the values allowed, for a
  // Machine= line the keys alone count, as each one found in the section is refused.
  static const std::map<Field, QStringList> values = {
      {Field::MCMODE, SetupForm::kModes},
      {Field::MCDRATE, SetupForm::kRates},
      {Field::MCDBITS, SetupForm::kDataBits},
      {Field::MCPARITY, SetupForm::kParities},
      {Field::MCSBITS, SetupForm::kStopBits},
      {Field::MCFLOW, {"0", "1", "2", "3", "4"}},
      {Field::MCEOB, SetupForm::kBlockEnds},
      {Field::MCBLKTIC, SetupForm::kBlockDelays},
      {Field::MCBLKNUL, {"ON", "OFF"}},
      {Field::MCCRLF, {"ON", "OFF"}},
  };
  return values;
}

// A value as written: QSettings reads one with a comma as a list.
QString Text(const QSettings& file, const QString& key) {
  // A missing key gives an empty text, the same as a key with nothing after its equals sign.
  // Callers that must tell the two apart ask contains first.
  const QVariant value = file.value(key);
  if (value.typeId() == QMetaType::QStringList) return value.toStringList().join(u',');
  return value.toString().trimmed();
}

// A key's whole number within [least, most]; a problem when it is written and is not one.
int Number(const QSettings& file, const QString& section, const QString& key, int fallback,
           int least, int most, QStringList& problems) {
  if (!file.contains(key)) return fallback;
  bool read = false;
  const QString text = Text(file, key);
  const int value = text.toInt(&read);
  if (!read || value < least || value > most) {
    problems << QStringLiteral("[%1] %2=%3: a whole number from %4 to %5 is wanted")
                    .arg(section, key, text)
                    .arg(least)
                    .arg(most);
    // The fallback merely fills the field, as the problem just added makes ReadLine refuse the
    // section. RequestDelay=4000, with 3600 the most, ends here, and so does a number too large
    // for an int.
    return fallback;
  }
  return value;
}

// A name's part as the line's key gives it (even empty), else the machine's, else the usual one.
QString Named(const QSettings& file, const QString& key, const QString& machines,
              const QString& usual) {
  // A written key wins even when empty: Prefix= gives names without a prefix, whereas a machine's
  // blank prefix falls back to the usual one.
  if (file.contains(key)) return Text(file, key);
  return machines.trimmed().isEmpty() ? usual : machines.trimmed();
}

// Any other text, an empty one included, gives nothing, so the caller can tell a mistake from a
// no.
std::optional<bool> YesNo(const QString& text) {
  const QString lower = text.toLower();
  if (lower == u"yes" || lower == u"true" || lower == u"on" || lower == u"1") return true;
  if (lower == u"no" || lower == u"false" || lower == u"off" || lower == u"0") return false;
  return std::nullopt;
}

}  // namespace

// Gives a text by which two spellings of one port compare equal: the host in lower case with its
// port number, or the device's path with its links resolved. ReadServeConfig uses it to find lines
// that share a device.
QString PortPlace(const PortTarget& target) {
  if (target.IsNetwork()) {
    return QStringLiteral("%1:%2").arg(target.host.toLower()).arg(target.port);
  }
  // The canonical path is empty when the device does not exist, as with an unplugged adapter; the
  // absolute path is used then, with links left as they are.
  const QString canonical = QFileInfo(target.text).canonicalFilePath();
  return canonical.isEmpty() ? QFileInfo(target.text).absoluteFilePath() : canonical;
}

namespace {

std::optional<MachineRecord> WindowMachine(const QString& settingsPath, const QString& name,
                                           QStringList& problems, const QString& section) {
  QFile file(settingsPath);
  // Being optional, it tells a file that cannot be read from one that is empty; the first stops
  // here, the second goes on to the search.
  std::optional<QByteArray> content;
  if (file.open(QIODevice::ReadOnly)) content = file.readAll();
  if (!content) {
    problems << QStringLiteral("[%1] Machine=%2: the settings file %3 cannot be read: %4")
                    .arg(section, name, settingsPath, file.errorString());
    return std::nullopt;
  }
  MachineTable table;
  SettingsFile::LoadMachinesFrom(content, table);
  // Machines count from 1. The whole table is searched for the exact name before case is ignored,
  // so with MILL and Mill both there, Machine=Mill finds Mill even if MILL stands first.
  for (int n = 1; n <= table.MachineCount(); ++n) {
    if (table.Machine(n)[Field::MCNAME] == name) return table.Machine(n);
  }
  for (int n = 1; n <= table.MachineCount(); ++n) {
    if (table.Machine(n)[Field::MCNAME].compare(name, Qt::CaseInsensitive) == 0) {
      return table.Machine(n);
    }
  }
  problems << QStringLiteral("[%1] Machine=%2: %3 has no machine of that name")
                  .arg(section, name, settingsPath);
  return std::nullopt;
}

// A machine's port as --check and the status show it, with the mapping that names its device:
// "COM1 = /dev/ttyUSB0 ([Ports])". The service's environment is not the window's, so where the
// device comes from is worth seeing.
QString PortText(int index, const PortMap& ports, const PortTarget& target) {
  QString text = QStringLiteral("COM%1 = %2").arg(index + 1).arg(target.text);
  const QString mappedBy = PortMappedBy(index, ports);
  // The test for an empty text matters when origin is empty too: the two would be equal, and a
  // port without a mapping would be shown as mapped by the section.
  if (mappedBy == ports.origin && !mappedBy.isEmpty()) {
    text += QStringLiteral(" ([%1])").arg(QLatin1StringView(kPortsSection));
  } else if (!mappedBy.isEmpty()) {
    text += QStringLiteral(" (%1)").arg(mappedBy);
  }
  return text;
}

// The line of one section; nothing, with the problems said, when it cannot be served.
std::optional<ServedLineConfig> ReadLine(QSettings& file, const QString& section,
                                         const QString& settingsPath, const PortMap& ports,
                                         QStringList& problems) {
  // Reading goes on after a mistake, so that one run reports as many of the section's problems as
  // it can; the size kept here shows at the end whether there were any.
  const qsizetype before = problems.size();
  ServedLineConfig line;
  line.section = section;
  // The keys below are looked up inside this section until endGroup. Nothing may return in
  // between: file is shared with the caller, and a group left open would put the next section's
  // keys beneath this one.
  file.beginGroup(section);
  const QString machineName = Text(file, QStringLiteral("Machine"));
  const QString port = Text(file, QStringLiteral("Port"));
  if (!machineName.isEmpty() && !port.isEmpty()) {
    problems << QStringLiteral("[%1]: Machine= and Port= both given; a line is one or the other")
                    .arg(section);
  } else if (!machineName.isEmpty()) {
    for (const auto& [field, values] : MachineKeyValues()) {
      const QString key = QString::fromLatin1(kFieldKeys[static_cast<std::size_t>(field)]);
      if (file.contains(key)) {
        problems << QStringLiteral("[%1] %2: the settings of machine %3 come from the window's "
                                   "settings file; change them in Quorva's Setup")
                        .arg(section, key, machineName);
      }
    }
    // There is no else branch because WindowMachine has already said why it found nothing, and
    // that problem refuses the line at the end.
    if (auto machine = WindowMachine(settingsPath, machineName, problems, section)) {
      line.machine = *machine;
      // Taken from the record, since the spelling there may differ in case from the one after
      // Machine=.
      line.machineName = (*machine)[Field::MCNAME];
      const double com = LeadingNumber(line.machine[Field::MCPORT]);
      // The record counts ports from 1 and the port functions from 0, so port 3 becomes index 2.
      const int index = static_cast<int>(com) - 1;
      line.target = PortTargetForPort(index, ports);
      line.portText = PortText(index, ports, line.target);
    }
  } else if (!port.isEmpty()) {
    // Keys that the section leaves out keep the values of NewMachine, and the section's name
    // serves as the machine's.
    line.machine = MachineRecord::NewMachine();
    line.machine[Field::MCNAME] = section;
    line.machineName = section;
    line.target = ReadPortTarget(port);
    line.portText = port;
    if (!line.target.problem.isEmpty()) {
      problems << QStringLiteral("[%1] Port=%2: %3").arg(section, port, line.target.problem);
    }
    for (const auto& [field, values] : MachineKeyValues()) {
      const QString key = QString::fromLatin1(kFieldKeys[static_cast<std::size_t>(field)]);
      if (!file.contains(key)) continue;
      const QString value = Text(file, key);
      // The match is exact, case included: ON is taken where on is reported.
      if (!values.contains(value)) {
        problems << QStringLiteral("[%1] %2=%3: one of %4 is wanted")
                        .arg(section, key, value, values.join(QStringLiteral(", ")));
        continue;
      }
      line.machine[field] = value;
    }
    // These are free text with no list to check against. They become the fallbacks for Folder=,
    // Prefix= and Extension= below, where the outcome is checked.
    for (const Field field : {Field::MCPREFIX, Field::MCEXTENS, Field::MCFOLDER}) {
      const QString key = QString::fromLatin1(kFieldKeys[static_cast<std::size_t>(field)]);
      if (file.contains(key)) line.machine[field] = Text(file, key);
    }
  } else {
    problems << QStringLiteral("[%1]: neither Machine= (a machine of Quorva.ini) nor Port= (a "
                               "device or a network target) is given")
                    .arg(section);
  }

  // A written Folder= wins even when it is empty, and then counts as no folder instead of falling
  // back to the machine's.
  const QString folder = file.contains(QStringLiteral("Folder"))
                             ? Text(file, QStringLiteral("Folder"))
                             : line.machine[Field::MCFOLDER];
  if (folder.isEmpty() || folder == kUnused) {
    problems << QStringLiteral("[%1]: no folder for its programs; set Folder= in its section "
                               "(the machine's default data folder is unused)")
                    .arg(section);
  } else {
    // A relative folder is resolved against the process's working directory. Whether it exists is
    // looked at later, in ReadServeConfig, because a missing folder does not refuse the line.
    line.folder = QFileInfo(folder).absoluteFilePath();
  }
  // Programs are named O1234.NC unless the line or its machine says otherwise.
  line.prefix = Named(file, QStringLiteral("Prefix"), line.machine[Field::MCPREFIX],
                      QStringLiteral("O"));
  line.extension = Named(file, QStringLiteral("Extension"), line.machine[Field::MCEXTENS],
                         QStringLiteral("NC"));
  // One leading dot is dropped, so .NC and NC give the same names.
  if (line.extension.startsWith(u'.')) line.extension.remove(0, 1);
  for (const auto& [key, value] : {std::pair{QStringLiteral("Prefix"), line.prefix},
                                   std::pair{QStringLiteral("Extension"), line.extension}}) {
    // Empty is allowed for both and stands for a name without that part.
    if (!value.isEmpty() && !IsSafeProgramName(value)) {
      problems << QStringLiteral("[%1] %2=%3: only letters, digits, \"_\", \"-\" and \".\" may "
                                 "stand in a file name")
                      .arg(section, key, value);
    }
  }

  line.requestNumber =
      Number(file, section, QStringLiteral("RequestNumber"), 9999, 1, 99999999, problems);
  line.dripFeedNumber =
      Number(file, section, QStringLiteral("DripFeedNumber"), 9998, 1, 99999999, problems);
  // A clash can come from one key alone: RequestNumber=9998 meets the default of DripFeedNumber.
  // With equal numbers ReadRequest, which compares the request number first, would take every
  // drip-feed request for a plain one.
  if (line.requestNumber == line.dripFeedNumber) {
    problems << QStringLiteral("[%1]: RequestNumber and DripFeedNumber are both %2")
                    .arg(section)
                    .arg(line.requestNumber);
  }
  line.requestDelaySeconds =
      Number(file, section, QStringLiteral("RequestDelay"), 10, 0, 3600, problems);
  line.startSignalTimeoutSeconds =
      Number(file, section, QStringLiteral("StartSignalTimeout"), 300, 1, 86400, problems);
  line.endSilenceSeconds =
      Number(file, section, QStringLiteral("EndSilence"), 3, 1, 3600, problems);
  if (file.contains(QStringLiteral("NotFoundReply"))) {
    const QString text = Text(file, QStringLiteral("NotFoundReply"));
    // This asks whether the text could be read, not whether it says yes: a no comes in here too,
    // as a value of false.
    if (const auto yes = YesNo(text)) {
      line.notFoundReply = *yes;
    } else {
      problems << QStringLiteral("[%1] NotFoundReply=%2: yes or no is wanted").arg(section, text);
    }
  }
  file.endGroup();
  // Counts whatever was added since the start, by Number and WindowMachine as well as here.
  if (problems.size() != before) return std::nullopt;
  return line;
}

}  // namespace

namespace {

// Each section of the file with the lines it starts on, in the order it first stands there.
std::vector<std::pair<QString, QList<int>>> SectionStarts(const QString& configPath) {
  // The file is read a second time as plain text because QSettings tells neither the order of
  // sections nor their line numbers. Names are compared with case, and a repeated one adds its
  // line number to the entry it already has.
  std::vector<std::pair<QString, QList<int>>> starts;
  QFile file(configPath);
  // With an empty result every section gets the same place, and the stable sort in ReadServeConfig
  // leaves them in the order QSettings gave.
  if (!file.open(QIODevice::ReadOnly)) return {};
  static const QRegularExpression header(QStringLiteral("^\\s*\\[([^\\]]*)\\]"));
  int number = 0;
  while (!file.atEnd()) {
    ++number;
    const QString text = QString::fromLocal8Bit(file.readLine());
    if (const auto match = header.match(text); match.hasMatch()) {
      const QString section = match.captured(1).trimmed();
      const auto known = std::find_if(starts.begin(), starts.end(),
                                      [&](const auto& start) { return start.first == section; });
      if (known == starts.end()) {
        starts.push_back({section, {number}});
      } else {
        known->second << number;
      }
    }
  }
  return starts;
}

// Where a section first stands in the file; past the end for one not found as written.
qsizetype PlaceOf(const std::vector<std::pair<QString, QList<int>>>& starts,
                  const QString& section) {
  // A name not found gives starts.size(), which sorts behind all the others but is no valid index,
  // so callers must test it before using it. A section written with %20 for a blank is such a
  // case, as QSettings decodes its name.
  const auto found = std::find_if(starts.begin(), starts.end(),
                                  [&](const auto& start) { return start.first == section; });
  return found - starts.begin();
}

}  // namespace

ServeConfig ReadServeConfig(const QString& configPath, const QString& settingsPath) {
  ServeConfig config;
  // Asked first because QSettings takes a missing file for an empty one and reports no error.
  if (!QFileInfo(configPath).isFile()) {
    config.problems << QStringLiteral("There is no service file %1").arg(configPath);
    return config;
  }
  QSettings file(configPath, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) {
    config.problems << QStringLiteral("The service file %1 cannot be read").arg(configPath);
    return config;
  }
  // The sections in the file's order, so that what is said follows the file.
  const PortMap ports = ReadPortsSection(configPath, config.problems);
  const auto starts = SectionStarts(configPath);
  QStringList sections = file.childGroups();
  std::stable_sort(sections.begin(), sections.end(), [&](const QString& a, const QString& b) {
    return PlaceOf(starts, a) < PlaceOf(starts, b);
  });
  for (const QString& section : sections) {
    // The port mappings were read above; their section describes no line.
    if (IsPortsSection(section)) continue;
    const qsizetype before = config.problems.size();
    std::optional<ServedLineConfig> line =
        ReadLine(file, section, settingsPath, ports, config.problems);
    const qsizetype place = PlaceOf(starts, section);
    if (place < static_cast<qsizetype>(starts.size()) && starts[place].second.size() > 1) {
      // QSettings would merge the keys of both without a word.
      QStringList numbers;
      for (const int number : starts[place].second) numbers << QString::number(number);
      config.problems << QStringLiteral("[%1] stands %2 times in %3 (lines %4): its keys would "
                                        "be mixed; keep one section of that name")
                             .arg(section)
                             .arg(starts[place].second.size())
                             .arg(configPath, numbers.join(QStringLiteral(", ")));
      // Even if ReadLine accepted the merged keys, this sends the section down the refused branch
      // below. ReadLine has run by then, so its own problems are reported along with the
      // repetition.
      line.reset();
    }
    if (line && !QFileInfo(line->folder).isDir()) {
      // Served all the same: the line fails, and is tried again, until the folder is there.
      config.problems << QStringLiteral("[%1] Folder=%2: there is no such folder")
                             .arg(section, line->folder);
    }
    if (line) {
      config.lines.push_back(*line);
    } else {
      // Each problem names its section already; the refused section is named once.
      QStringList said = config.problems.mid(before);
      const QString named = u'[' + section + u']';
      for (QString& problem : said) {
        if (!problem.startsWith(named)) continue;
        problem.remove(0, named.size());
        if (problem.startsWith(u':')) problem.remove(0, 1);
        problem = problem.trimmed();
      }
      config.refused.push_back({section, said.join(QStringLiteral("; "))});
    }
  }
  // Two lines on one device: the second would take the first's bytes. A switch box between
  // machines needs an operator, so neither is served.
  std::vector<bool> refused(config.lines.size(), false);
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    // With j below i each pair is compared once. Lines already refused still take part, so three
    // lines on one device give three problems, while the flags keep each section to a single entry
    // in config.refused, with the first problem found.
    for (std::size_t j = 0; j < i; ++j) {
      if (PortPlace(config.lines[i].target) != PortPlace(config.lines[j].target)) continue;
      const QString problem = QStringLiteral("[%1] and [%2] are both on %3; neither is served")
                                  .arg(config.lines[j].section, config.lines[i].section,
                                       config.lines[i].target.text);
      config.problems << problem;
      for (const std::size_t both : {i, j}) {
        if (!refused[both]) config.refused.push_back({config.lines[both].section, problem});
        refused[both] = true;
      }
    }
  }
  // Lines are taken out after all pairs are compared, because the flags go by position in
  // config.lines. Those kept stay in the file's order.
  std::vector<ServedLineConfig> kept;
  for (std::size_t i = 0; i < config.lines.size(); ++i) {
    if (!refused[i]) kept.push_back(config.lines[i]);
  }
  config.lines = std::move(kept);
  return config;
}

// True when something the port depends on differs between the two lines. A change of folder,
// prefix, extension, request numbers or times alone gives false; a machine's new name gives true,
// as MCNAME is part of the comparison.
bool NeedsNewPort(const ServedLineConfig& served, const ServedLineConfig& next) {
  // The machine's folder and names are the line's own keys as well; the rest is the port's.
  const auto portSettings = [](MachineRecord machine) {
    // The record is passed by value, so clearing leaves both lines as they were. Fields are left
    // out by name, so one added to MachineRecord's comparison counts as a port setting unless it
    // is listed here.
    for (const Field field : {Field::MCFOLDER, Field::MCPREFIX, Field::MCEXTENS}) {
      machine[field].clear();
    }
    return machine;
  };
  // The port text is compared as well as the target, so a device now reached through a different
  // mapping counts as a change even if it is the same device.
  return served.section != next.section || !(served.target == next.target) ||
         served.portText != next.portText ||
         !(portSettings(served.machine) == portSettings(next.machine));
}

QString DescribeLine(const ServedLineConfig& line) {
  const MachineRecord& machine = line.machine;
  // The two halves are filled separately, and each numbers its places from %1. Data bits, the
  // parity's first letter and stop bits run together: 7, a parity that begins with E, and 2 read
  // as 7E2.
  return QStringLiteral("[%1] %2 on %3, %4 %5 bit/s %6%7%8, flow %9, block end %10; ")
             .arg(line.section, line.machineName, line.portText, machine[Field::MCMODE],
                  machine[Field::MCDRATE], machine[Field::MCDBITS],
                  machine[Field::MCPARITY].left(1), machine[Field::MCSBITS],
                  machine[Field::MCFLOW])
             .arg(machine[Field::MCEOB]) +
         QStringLiteral("programs in %1 as %2; RequestNumber %3, DripFeedNumber %4, RequestDelay "
                        "%5 s, StartSignalTimeout %6 s, EndSilence %7 s, NotFoundReply %8")
             .arg(line.folder,
                  SavedFileName(line.prefix, QStringLiteral("<number>"), line.extension, {}))
             .arg(line.requestNumber)
             .arg(line.dripFeedNumber)
             .arg(line.requestDelaySeconds)
             .arg(line.startSignalTimeoutSeconds)
             .arg(line.endSilenceSeconds)
             .arg(line.notFoundReply ? QStringLiteral("yes") : QStringLiteral("no"));
}

}  // namespace quorva
