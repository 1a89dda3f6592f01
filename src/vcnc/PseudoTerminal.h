#pragma once

#include <QByteArray>
#include <QString>

namespace quorva::vcnc {

// The control's end of a pseudo-terminal: Quorva opens the other end (the slave, /dev/pts/N) as
// its serial port. Raw, non-blocking. The slave is raw too, so that nothing the control sends is
// echoed or changed before Quorva sets the port up.
class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False, with ErrorText() telling why, when the system gives no pseudo-terminal.
  bool Open(int bitsPerSecond);
  void Close();
  int Handle() const { return master_; }
  // The slave's path, e.g. /dev/pts/7.
  QString SlaveName() const { return slaveName_; }
  QString ErrorText() const { return error_; }

  // Whether Quorva (or anyone) has the slave open.
  bool PeerPresent() const;

  // How many bytes Quorva has written that wait to be read (some may still be on their way
  // through the kernel and not counted yet).
  qint64 Waiting() const;

  enum class ReadResult { kData, kNothing, kPeerGone, kFailed };
  // Appends up to limit waiting bytes to into.
  ReadResult Read(QByteArray& into, qint64 limit);
  // Writes what the slave's input takes now; returns how many bytes, -1 when it failed.
  qint64 Write(const char* bytes, qint64 size);

 private:
  int master_ = -1;
  QString slaveName_;
  QString error_;
};

}  // namespace quorva::vcnc
