/*
 * Works out why a COM number's port will not open and words the answer for the operator.
 * DiagnosePort resolves the number to a device or network target, then checks a local device in
 * order (existence, kind, UART, permission, holder) and stops at the first cause that fits. The
 * PortDiagnosis it returns is the sole input about the port for ExplainPortFailure, which writes
 * the long text, and DescribePortStatus, which writes the single line. Which text fields are
 * filled depends on the cause, so a new cause needs both its fields set and a branch in both
 * writers. The system checks are left out on Windows.
 */
#include "serial/PortDiagnosis.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "serial/PortNames.h"

#ifndef Q_OS_WIN
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace quorva {

namespace {

// Takes the COM number itself, 1 for COM1. The result must match what PortMappedBy returns for a
// set variable, because ExplainPortFailure compares the two.
QString MappingVariable(int com) {
  return QStringLiteral("QUORVA_COM%1").arg(com);
}

#ifndef Q_OS_WIN

// Callers pass a saved or fixed error number, so the text does not depend on what errno holds by
// the time this runs.
QString SystemText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// The first line of a small file, or empty.
QString FirstLine(const QString& path) {
  // A file that is missing or unreadable looks the same as an empty one to the callers, which all
  // take that as "not known". Trimming removes the line end and the padding around a process
  // number in a lock file.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readLine(256)).trimmed();
}

QString ProcessName(qint64 pid) {
  QString name = FirstLine(QStringLiteral("/proc/%1/comm").arg(pid));
  // The process may have ended since it was found, and its name can then no longer be read; the
  // number is still worth showing.
  if (name.isEmpty()) name = QStringLiteral("a program");
  // Tells the operator when the holder is this very process, as in "(process 812, this program)",
  // so that nobody looks for another program to close.
  const QString self =
      pid == static_cast<qint64>(::getpid()) ? QStringLiteral(", this program") : QString();
  return QStringLiteral("%1 (process %2%3)").arg(name).arg(pid).arg(self);
}

// A process that has the device open, found by its open files.
QString ProcessHolding(const QString& device) {
  // Each numbered folder in /proc is a process, and each link in its fd folder points to something
  // it has open. The links carry resolved paths, so device must be free of symbolic links for the
  // comparison to match.
  const QDir proc(QStringLiteral("/proc"));
  const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : pids) {
    bool isPid = false;
    const qint64 pid = entry.toLongLong(&isPid);
    if (!isPid) continue;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(entry));
    // Links to character devices are listed under QDir::System. The folder of another user's
    // process usually cannot be read and gives an empty list, so an empty result does not prove
    // the device free; LockHolder is asked next.
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
      if (fd.symLinkTarget() == device) return ProcessName(pid);
    }
  }
  return {};
}

// A live process named in a UUCP-style lock file ("LCK..ttyS1"), as QSerialPort, minicom and
// other serial programs leave them while they hold a port.
QString LockHolder(const QString& device) {
  const QString lockName = QStringLiteral("LCK..") + QFileInfo(device).fileName();
  const QStringList folders = {
      QStringLiteral("/var/lock"),        QStringLiteral("/run/lock"),
      QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"),
      QStringLiteral("/etc/locks"),       QDir::tempPath()};
  for (const QString& folder : folders) {
    const QString text = FirstLine(QDir(folder).filePath(lockName));
    bool isPid = false;
    const qint64 pid = text.toLongLong(&isPid);
    // A lock left by a program that has ended names a process without a /proc folder. It is passed
    // over and the next folder is tried.
    if (isPid && pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) {
      return ProcessName(pid);
    }
  }
  return {};
}

// A /dev/ttyS device whose driver found no UART behind it: it exists but carries nothing.
bool HasNoUart(const QString& device) {
  const QString name = QFileInfo(device).fileName();
  // Other names, such as ttyUSB0, are not judged here and count as having hardware.
  if (!name.startsWith(QStringLiteral("ttyS"))) return false;
  const QString type = FirstLine(QStringLiteral("/sys/class/tty/%1/type").arg(name));
  // When the type cannot be read the text is empty, not "0", and the device is kept as a possible
  // port.
  return type == QStringLiteral("0");
}

// Falls back to the group's number when the system has no name for it. The name is copied at once,
// as getgrgid may reuse its buffer on a later call.
QString GroupOf(const struct stat& status) {
  const struct group* owner = ::getgrgid(status.st_gid);
  return owner != nullptr ? QString::fromLocal8Bit(owner->gr_name) : QString::number(status.st_gid);
}

#endif

// Sorts as plain text, so ttyS10 comes before ttyS2 and ttyACM0 before ttyUSB0.
QStringList Sorted(QStringList list) {
  list.sort();
  return list;
}

}  // namespace

PortDiagnosis DiagnosePort(int portIndex) {
  PortDiagnosis d;
  d.com = portIndex + 1;
  d.device = DeviceNameForPort(portIndex);
  d.mappedBy = PortMappedBy(portIndex);
  d.portMap = UsedPortMap().origin;
  const PortTarget target = ReadPortTarget(d.device);
  // Decided from the mapping's text alone, before any system call, since a network target has no
  // device file to look at. An empty systemReason means the mapping could be read; otherwise it
  // says what is wrong with it.
  if (target.IsNetwork()) {
    d.cause = PortDiagnosis::Cause::kNetwork;
    d.systemReason = target.problem;
    const bool rfc2217 = target.kind == PortTarget::Kind::kRfc2217;
    d.mode = rfc2217 ? QStringLiteral("Telnet with RFC 2217") : QStringLiteral("raw TCP");
    d.protocol = rfc2217 ? QStringLiteral("RFC 2217") : QStringLiteral("raw TCP");
    return d;
  }
#ifndef Q_OS_WIN
  const QByteArray path = QFile::encodeName(d.device);
  struct stat status {};
  // An index below 0 gives an empty device name. stat is then not called and errno says nothing,
  // hence the fixed ENOENT below. stat follows symbolic links, so a name under /dev/serial/by-id
  // is judged by the device it leads to.
  if (d.device.isEmpty() || ::stat(path.constData(), &status) != 0) {
    d.cause = PortDiagnosis::Cause::kMissing;
    d.systemReason = SystemText(d.device.isEmpty() ? ENOENT : errno);
    d.present = SerialDevicesPresent();
    return d;
  }
  // Serial ports are character devices, so a folder or a regular file is turned away here.
  if (!S_ISCHR(status.st_mode)) {
    d.cause = PortDiagnosis::Cause::kNotADevice;
    d.systemReason =
        S_ISDIR(status.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is a file");
    return d;
  }
  // With links resolved, the name fits what HasNoUart, ProcessHolding and LockHolder compare: a
  // by-id link becomes, say, /dev/ttyUSB0.
  const QString real = QFileInfo(d.device).canonicalFilePath();
  if (HasNoUart(real)) {
    // The device file exists, but for the operator it is as good as missing: the same list of
    // present devices and the same mapping advice apply.
    d.cause = PortDiagnosis::Cause::kMissing;
    d.systemReason = QStringLiteral("there is no serial port hardware behind it");
    d.present = SerialDevicesPresent();
    return d;
  }
  if (::access(path.constData(), R_OK | W_OK) != 0) {
    // Saved at once, because later calls may change errno.
    const int error = errno;
    d.cause = error == EACCES || error == EPERM ? PortDiagnosis::Cause::kNoPermission
                                                : PortDiagnosis::Cause::kOther;
    d.systemReason = SystemText(error);
    d.group = GroupOf(status);
    return d;
  }
  // Open files are looked at first because they show the real holder; the lock file helps where
  // those files cannot be read.
  d.holder = ProcessHolding(real);
  if (d.holder.isEmpty()) d.holder = LockHolder(real);
  if (!d.holder.isEmpty()) {
    d.cause = PortDiagnosis::Cause::kBusy;
    // No call has failed at this point, so the usual text for a busy device is supplied.
    d.systemReason = SystemText(EBUSY);
  }
#endif
  // With nothing found, cause keeps its default kOpens. On Windows every local port ends here.
  return d;
}

QStringList SerialDevicesPresent() {
  QStringList found;
#ifndef Q_OS_WIN
  const QDir dev(QStringLiteral("/dev"));
  // QDir::System is needed because device files are neither regular files nor folders.
  for (const QString& name : Sorted(dev.entryList({QStringLiteral("ttyS*")}, QDir::System))) {
    const QString path = dev.filePath(name);
    if (!HasNoUart(path)) found << path;
  }
  for (const QString& name : Sorted(
           dev.entryList({QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, QDir::System))) {
    found << dev.filePath(name);
  }
  // These are links to the adapters listed above, so one adapter can appear under both names. The
  // folder may not exist, which simply adds nothing.
  const QDir byId(QStringLiteral("/dev/serial/by-id"));
  for (const QString& name :
       Sorted(byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))) {
    found << byId.filePath(name);
  }
#endif
  return found;
}

QString ExplainPortFailure(const PortDiagnosis& d, const QString& failure) {
  QString text = d.cause == PortDiagnosis::Cause::kNetwork
                     ? QStringLiteral(
                           "COM%1 is the port %2 of a serial device server on the "
                           "network")
                           .arg(d.com)
                           .arg(d.device)
                     : QStringLiteral("COM%1 is the device %2").arg(d.com).arg(d.device);
  // Three cases: something maps the number, nothing does and no [Ports] section was read, or
  // nothing does although a section was read. The last names both places where a mapping could be
  // added.
  if (!d.mappedBy.isEmpty()) {
    text += QStringLiteral(" (set by %1).").arg(d.mappedBy);
  } else if (d.portMap.isEmpty()) {
    text += QStringLiteral(" (COM%1 stands for it when %2 is not set).")
                .arg(d.com)
                .arg(MappingVariable(d.com));
  } else {
    text += QStringLiteral(" (COM%1 stands for it when neither %2 nor %3 maps it).")
                .arg(d.com)
                .arg(MappingVariable(d.com), d.portMap);
  }
  if (!failure.isEmpty()) text += QStringLiteral("\n\nWhat went wrong: %1").arg(failure);
  text += QStringLiteral("\n\n");
  // The present list is filled only for kMissing, so other causes use the fixed example. Its first
  // entry is a ttyS device when one with a UART exists.
  const QString example = d.present.isEmpty() ? QStringLiteral("/dev/ttyUSB0") : d.present.first();
  // Where the window and the service share a [Ports] section, that is the place to map it, unless
  // the environment's variable overrides it here.
  const QString mapHint =
      d.portMap.isEmpty() || d.mappedBy == MappingVariable(d.com)
          ? QStringLiteral(
                "To use another device as COM%1, start Quorva with %2 set to it, e.g.\n"
                "    %2=%3 quorva")
                .arg(d.com)
                .arg(MappingVariable(d.com), example)
          : QStringLiteral(
                "To use another device as COM%1, map it in %2, e.g.\n"
                "    COM%1=%3\n"
                "then start Quorva again; quorva-serve reads the same line.")
                .arg(d.com)
                .arg(d.portMap, example);
  // There is no default branch: a cause without a case would end the text after the failure, with
  // no advice.
  switch (d.cause) {
    case PortDiagnosis::Cause::kMissing:
      text += QStringLiteral("There is no such serial device (%1).\n\n").arg(d.systemReason);
      text += d.present.isEmpty()
                  ? QStringLiteral(
                        "This computer shows no serial devices at all. Plug in the "
                        "USB adapter, or check the cable and its driver.\n\n")
                  : QStringLiteral("The serial devices this computer has:\n    %1\n\n")
                        .arg(d.present.join(QStringLiteral("\n    ")));
      // The mapping advice is added only for kMissing and kNotADevice, where another device is the
      // remedy.
      text += mapHint;
      break;
    case PortDiagnosis::Cause::kNotADevice:
      text += QStringLiteral("%1 is not a serial device: %2.\n\n").arg(d.device, d.systemReason);
      text += mapHint;
      break;
    case PortDiagnosis::Cause::kNoPermission:
      text += QStringLiteral(
                  "You may not use %1 (%2). Members of the group \"%3\" may. Join it "
                  "with\n    sudo adduser $USER %3\nthen log out and in again.")
                  .arg(d.device, d.systemReason, d.group);
      break;
    case PortDiagnosis::Cause::kBusy:
      text += QStringLiteral(
                  "Another program holds %1: %2. Close it, then select the machine "
                  "again.")
                  .arg(d.device, d.holder);
      break;
    case PortDiagnosis::Cause::kOther:
      text += QStringLiteral("The system refused %1: %2.").arg(d.device, d.systemReason);
      break;
    case PortDiagnosis::Cause::kOpens:
      text += QStringLiteral(
          "The device itself can be opened: check the machine's settings in "
          "Setup, or the cable if the port went away.");
      break;
    case PortDiagnosis::Cause::kNetwork:
      // The reason is empty when the target was well formed, so the advice turns to the server;
      // otherwise the mapping itself is to be corrected.
      text += d.systemReason.isEmpty()
                  ? QStringLiteral(
                        "Check that the device server is switched on and can be "
                        "reached from this computer, that its port listens there in "
                        "%1 mode, and that no other program is connected to it.")
                        .arg(d.mode)
                  : QStringLiteral("The mapping cannot be used: %1.").arg(d.systemReason);
      break;
  }
  return text;
}

QString DescribePortStatus(const PortDiagnosis& d) {
  QString status;
  switch (d.cause) {
    case PortDiagnosis::Cause::kOpens:
      status = QStringLiteral("ready");
      break;
    case PortDiagnosis::Cause::kMissing:
      status = QStringLiteral("no such device");
      break;
    case PortDiagnosis::Cause::kNotADevice:
      status = QStringLiteral("not a serial device");
      break;
    case PortDiagnosis::Cause::kNoPermission:
      status = QStringLiteral("no permission (group %1)").arg(d.group);
      break;
    case PortDiagnosis::Cause::kBusy:
      status = QStringLiteral("in use by %1").arg(d.holder);
      break;
    case PortDiagnosis::Cause::kOther:
      // No fixed wording fits this cause, so the system's own text is shown.
      status = d.systemReason;
      break;
    case PortDiagnosis::Cause::kNetwork:
      // Short, so that the whole target, its port included, keeps to the setup dialog's line.
      if (d.systemReason.isEmpty()) {
        return QStringLiteral("%1 (network, %2)").arg(d.device, d.protocol);
      }
      status = d.systemReason;
      break;
  }
  return QStringLiteral("%1: %2").arg(d.device, status);
}

}  // namespace quorva
