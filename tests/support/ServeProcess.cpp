/*
 * Runs the service as a child process whose runtime and data folders are set through environment
 * variables. Start and Command use the same environment, so a command looks for the service where
 * it was started. Status asks through ServeService from the test's own process instead of running
 * the program.
 */
#include "support/ServeProcess.h"

#ifndef Q_OS_WIN

#include <QDir>
#include <QProcessEnvironment>
#include <utility>

#include "serve/ServeRendezvous.h"
#include "serve/ServeService.h"

namespace quorva::testing_support {

ServeProcess::ServeProcess(QString runtimeFolder, QString dataFolder)
    : runtimeFolder_(std::move(runtimeFolder)), dataFolder_(std::move(dataFolder)) {}

ServeProcess::~ServeProcess() {
  Stop();
}

QProcessEnvironment ServeProcess::Environment() const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder_);
  environment.insert(QStringLiteral("XDG_DATA_HOME"), dataFolder_);
  return environment;
}

bool ServeProcess::Start(const QString& program, const QString& config, const QString& settings) {
  process_.setProcessEnvironment(Environment());
  // Standard output is not forwarded; it stays in process_ for the test to read.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start(program, {QStringLiteral("--config"), config, QStringLiteral("--settings"),
                           settings});
  // True means the program was launched, not that its socket answers yet.
  return process_.waitForStarted();
}

void ServeProcess::Stop() {
  // Lets the destructor call Stop again after the test has done so.
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished();
  }
}

int ServeProcess::Command(const QString& program, const QStringList& arguments,
                          QByteArray& output) const {
  QProcess command;
  command.setProcessEnvironment(Environment());
  command.setProcessChannelMode(QProcess::MergedChannels);
  command.start(program, arguments);
  if (!command.waitForFinished(30'000)) {
    // Also reached when the program could not be started; output is then left as it was.
    command.kill();
    command.waitForFinished();
    return -1;
  }
  output = command.readAll();
  // A crash gives -1 as well, but with output filled in.
  return command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
}

QString ServeProcess::Folder() const {
  return QDir(runtimeFolder_).filePath(QStringLiteral("quorva"));
}

QString ServeProcess::Socket() const {
  return QDir(Folder()).filePath(QString::fromLatin1(serve_socket::kSocketName));
}

QString ServeProcess::Status() const {
  QString problem;
  return ServeService::Ask({Folder()}, QStringLiteral("status"), problem, 1000);
}

}  // namespace quorva::testing_support

#endif
