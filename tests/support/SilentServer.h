#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QString>
#include <vector>

namespace quorva::testing_support {

// A serial device server that never answers, as one that is switched off: a socket on 127.0.0.1
// that listens with its queue of connections full, so that a new connection is neither accepted
// nor refused and connecting to it waits until the client gives up.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool IsListening() const { return port_ != 0; }
  // "rfc2217://127.0.0.1:PORT" or "tcp://127.0.0.1:PORT".
  QString Url(const char* scheme) const;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace quorva::testing_support

#endif
