/*
 * Calls the wrapped driver first and counts from its result, so refused bytes or a negative return
 * add nothing to the totals.
 */
#include "support/WatchedSerialDriver.h"

#ifndef Q_OS_WIN

namespace quorva::testing_support {

qint64 WatchedSerialDriver::Write(const char* data, qint64 size) {
  const qint64 taken = driver_.Write(data, size);
  if (taken > 0) handedOver_ += taken;
  return taken;
}

QByteArray WatchedSerialDriver::Read(qint64 max) {
  const QByteArray data = driver_.Read(max);
  xoffsRead_ += static_cast<int>(data.count('\x13'));
  return data;
}

}  // namespace quorva::testing_support

#endif
