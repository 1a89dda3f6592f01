#pragma once

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <QByteArray>
#include <QString>
#include <limits>

namespace quorva {

// A pseudo-terminal pair for end-to-end tests of the real serial backend: the component opens
// the slave device as its port, the test plays the machine on the master side. The slave stays
// open here as well, so the pair lives while the component opens and closes its side, and its
// line settings can be read back. Calls on the master may come from another thread.
class PtyPeer {
 public:
  PtyPeer();  // a raw pair; IsOpen() tells whether the system gave one
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool IsOpen() const { return master_ >= 0; }
  QString DeviceName() const { return deviceName_; }
  int MasterHandle() const { return master_; }

  // Writes all of bytes to the component, waiting while the pair is full; false when that took
  // longer than timeoutMs or the master is closed.
  bool Write(const QByteArray& bytes, int timeoutMs = 5000);
  // What the component has sent so far and nobody has read, up to limit bytes, without waiting.
  QByteArray ReadAvailable(qsizetype limit = std::numeric_limits<qsizetype>::max());
  // Bytes waiting on the master side to be read here.
  int WaitingHere() const;
  // Bytes written here that the component has not yet taken from its driver.
  int WaitingForComponent() const;
  // Waits until bytes written here have reached the component's driver, where the component
  // can see them; false after timeoutMs. The component must not be reading meanwhile.
  bool WaitUntilComponentCanSee(int timeoutMs = 5000) const;
  // The output rate the slave side is set to, in bit/s (0 when unknown).
  int SlaveBitsPerSecond() const;
  // The slave side's control flags (termios c_cflag: CSTOPB, CRTSCTS, ...); 0 when unknown.
  unsigned SlaveControlFlags() const;

  // Closes both sides, as when a USB adapter is pulled out. Not while a PtyReader reads here.
  void HangUp();

 private:
  int master_ = -1;
  int slave_ = -1;
  QString deviceName_;
};

}  // namespace quorva

#endif
