#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quorva::testing_support {

// Two pseudo-terminals joined by socat, as a user makes a virtual port: whatever is written to
// one end comes out of the other, through socat's own buffer and both terminals' buffers.
class SocatPair {
 public:
  SocatPair();
  ~SocatPair();
  SocatPair(const SocatPair&) = delete;
  SocatPair& operator=(const SocatPair&) = delete;

  // False when socat is not installed or did not make the pair.
  bool IsReady() const { return ready_; }
  QString Problem() const { return problem_; }
  // Stable names (links) of the two ends.
  QString First() const;
  QString Second() const;

 private:
  QTemporaryDir dir_;
  QProcess socat_;
  bool ready_ = false;
  QString problem_;
};

}  // namespace quorva::testing_support

#endif
