/*
 * The constructor starts socat with two linked pseudo-terminals in a temporary folder and waits
 * for both links. It then sets ready_, or leaves the reason in problem_. First() and Second() only
 * build paths, so they serve both as socat's arguments and as the names to wait for.
 */
#include "support/SocatPair.h"

#ifndef Q_OS_WIN

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

namespace quorva::testing_support {

SocatPair::SocatPair() {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("socat"));
  if (program.isEmpty()) {
    problem_ = QStringLiteral("socat is not installed");
    return;
  }
  socat_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // raw and echo=0 keep the terminals from altering bytes or echoing them to the sender.
  socat_.start(program, {QStringLiteral("pty,raw,echo=0,link=") + First(),
                         QStringLiteral("pty,raw,echo=0,link=") + Second()});
  if (!socat_.waitForStarted(10'000)) {
    problem_ = socat_.errorString();
    return;
  }
  // socat makes the links once both terminals exist.
  const QDeadlineTimer deadline(10'000);
  // exists() follows a link, so the terminal behind it must be there too.
  while (!(QFileInfo::exists(First()) && QFileInfo::exists(Second()))) {
    if (deadline.hasExpired() || socat_.state() != QProcess::Running) {
      problem_ = QStringLiteral("socat made no pair of pseudo-terminals");
      return;
    }
    QThread::msleep(5);
  }
  ready_ = true;
}

SocatPair::~SocatPair() {
  if (socat_.state() == QProcess::NotRunning) return;
  socat_.terminate();
  if (!socat_.waitForFinished(5000)) {
    socat_.kill();
    socat_.waitForFinished(5000);
  }
}

QString SocatPair::First() const {
  return QDir(dir_.path()).filePath(QStringLiteral("first"));
}

QString SocatPair::Second() const {
  return QDir(dir_.path()).filePath(QStringLiteral("second"));
}

}  // namespace quorva::testing_support

#endif
