/*
 * The constructor finds the ser2net program, writes a configuration for a free port, starts the
 * process and waits until the system's socket table shows the port listening. It makes up to five
 * attempts, each with a newly chosen port and a rewritten configuration. The outcome is in ready_,
 * with the reason for a failure in problem_. Url() gives the port of the last attempt, and the
 * destructor ends the process if it still runs.
 */
#include "support/Ser2Net.h"

#ifndef Q_OS_WIN

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace quorva::testing_support {

namespace {

// A port on 127.0.0.1 that nothing listens on now.
quint16 FreePort() {
  // Port 0 lets the system choose. The probe closes on return, which frees the port for ser2net.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Whether something listens on 127.0.0.1:port, as the system lists its sockets: asking by
// connecting would open ser2net's device for a session of its own.
bool Listening(quint16 port) {
  QFile table(QStringLiteral("/proc/net/tcp"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  const QByteArray local = QByteArrayLiteral("0100007F:") +
                           QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  for (const QByteArray& line : table.readAll().split('\n')) {
    // simplified() removes the column padding, so the fields are slot, local address, remote
    // address and state, where 0A means listening.
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() > 3 && fields[1] == local && fields[3] == "0A") return true;
  }
  return false;
}

}  // namespace

QString Ser2Net::Program() {
  QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
  // The sbin folders are often not on an ordinary user's PATH.
  if (found.isEmpty()) {
    found = QStandardPaths::findExecutable(
        QStringLiteral("ser2net"),
        {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
  }
  return found;
}

Ser2Net::Ser2Net(const QString& device, Accepter accepter) : accepter_(accepter) {
  const QString program = Program();
  if (program.isEmpty()) {
    problem_ = QStringLiteral("ser2net is not installed (scripts/setup-deps installs it)");
    return;
  }
  for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
    port_ = FreePort();
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      problem_ = QStringLiteral("cannot write %1").arg(config);
      return;
    }
    const char* stack = accepter == Accepter::kRfc2217 ? "telnet(rfc2217),tcp" : "tcp";
    file.write(QStringLiteral("connection: &machine\n"
                              "  accepter: %1,127.0.0.1,%2\n"
                              "  connector: serialdev,%3,9600n81,local\n")
                   .arg(QLatin1String(stack))
                   .arg(port_)
                   .arg(device)
                   .toLocal8Bit());
    // Closing flushes the text, so ser2net reads a complete file.
    file.close();
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // -n: stays in the foreground; -d: its messages to the test's log.
    process_.start(program,
                   {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config});
    if (!process_.waitForStarted(5000)) {
      problem_ = QStringLiteral("ser2net did not start: %1").arg(process_.errorString());
      return;
    }
    const QDeadlineTimer deadline(10'000);
    // waitForReadyRead paces the loop and also lets QProcess notice an exit without an event loop.
    while (!deadline.hasExpired() && process_.state() == QProcess::Running && !Listening(port_)) {
      process_.waitForReadyRead(10);
    }
    // The port alone is not enough: another program may hold it after ser2net has exited.
    ready_ = process_.state() == QProcess::Running && Listening(port_);
    if (!ready_) {
      // Another program may have taken the port in the meantime: try another.
      problem_ = QStringLiteral("ser2net does not listen on 127.0.0.1:%1: %2")
                     .arg(port_)
                     .arg(QString::fromLocal8Bit(process_.readAll()));
      // The process must have ended before the next attempt can start the same QProcess again.
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
}

Ser2Net::~Ser2Net() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

QString Ser2Net::Url() const {
  return QStringLiteral("%1://127.0.0.1:%2")
      .arg(accepter_ == Accepter::kRfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("tcp"))
      .arg(port_);
}

void Ser2Net::Kill() {
  // Waiting also updates the state, so the destructor then finds nothing left to end.
  process_.kill();
  process_.waitForFinished(5000);
}

}  // namespace quorva::testing_support

#endif
