#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "config/MachineRecord.h"
#include "serial/PortNames.h"

namespace quorva {

// One line the service serves: the machine's settings, where its port is, its folder and how
// requests are read on it.
struct ServedLineConfig {
  QString section;  // its section in the service's file
  QString machineName;
  MachineRecord machine;
  PortTarget target;
  QString portText;  // what the port is, as the operator wrote it ("COM2 = /dev/ttyUSB1")
  QString folder;
  QString prefix;
  QString extension;
  int requestNumber = 9999;
  int dripFeedNumber = 9998;
  int requestDelaySeconds = 10;
  int startSignalTimeoutSeconds = 300;
  int endSilenceSeconds = 3;
  bool notFoundReply = false;

  bool operator==(const ServedLineConfig&) const = default;
};

// Whether a served line needs a new port to become next: where it is or its machine's settings
// changed. Its folder, names, numbers, delays and reply change on the open port.
bool NeedsNewPort(const ServedLineConfig& served, const ServedLineConfig& next);

// The service's lines as its file describes them. A line with a problem is left out, and every
// problem is said, naming the section and the key to mend. A line whose folder is missing is
// served all the same (it fails until the folder is there), and the problem is said.
struct ServeConfig {
  struct Refused {
    QString section;
    QString problem;
  };
  std::vector<ServedLineConfig> lines;
  std::vector<Refused> refused;  // the sections not served, in the file's order, and why
  QStringList problems;
};

// The service's file beside the window's settings file.
inline constexpr const char* kServeFileName = "quorva-serve.ini";

// Reads the service's file (configPath) and, for lines that name a machine, the window's
// settings file (settingsPath). Neither is ever written.
ServeConfig ReadServeConfig(const QString& configPath, const QString& settingsPath);

// Where a device or a server is, the same for two spellings of one place (a link to a device, a
// host name's case), so that two users of one line are found.
QString PortPlace(const PortTarget& target);

// What a line does, with every value in effect, in one line of text, for quorva-serve --check.
QString DescribeLine(const ServedLineConfig& line);

}  // namespace quorva
