#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QProcess>
#include <QString>

namespace quorva::testing_support {

// quorva-serve run as a process of its own beside a test: its socket in runtimeFolder/quorva, its
// record and archive under dataFolder, its messages in the test's log. It is stopped as systemd
// stops it, with SIGTERM, so that the lock files of its ports go with it: a lock left by a killed
// root process is one another user cannot take over.
class ServeProcess {
 public:
  ServeProcess(QString runtimeFolder, QString dataFolder);
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // Starts program on the service's file and the window's settings file; false when it did not
  // start.
  bool Start(const QString& program, const QString& config, const QString& settings);
  // SIGTERM, and SIGKILL when it has not ended within 5 s.
  void Stop();

  // Runs program once more with arguments (--status, --stop LINE) as the same user would beside
  // the running service; its exit code, and what it printed in output.
  int Command(const QString& program, const QStringList& arguments, QByteArray& output) const;

  // The service's socket folder, runtimeFolder/quorva, and its socket there.
  QString Folder() const;
  QString Socket() const;
  // What the running service answers to "status"; empty when it does not answer.
  QString Status() const;
  QProcess& Process() { return process_; }

 private:
  QProcessEnvironment Environment() const;

  QString runtimeFolder_;
  QString dataFolder_;
  QProcess process_;
};

}  // namespace quorva::testing_support

#endif
