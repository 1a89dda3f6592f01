/*
 * Opens a pseudo-terminal, tells whether anyone has its other end open, and moves bytes through it
 * without waiting. Open has to succeed before Read and Write can bring or take bytes. A terminal
 * that is empty or full is an ordinary result of these two, while a real failure leaves its text
 * in error_ for ErrorText().
 */
#include "vcnc/PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorva::vcnc {

namespace {

// A rate not listed is set as 9600 on the terminal. That slows nothing, since VirtualControl paces
// itself by its own options.
speed_t SpeedOf(int bitsPerSecond) {
  switch (bitsPerSecond) {
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return B9600;
  }
}

// Reads errno, so it has to run before Close() or any other call that may change errno.
QString SystemError(const char* what) {
  return QStringLiteral("%1: %2").arg(QString::fromLatin1(what),
                                      QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
  Close();
}

bool PseudoTerminal::Open(int bitsPerSecond) {
  Close();
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master_ < 0) {
    error_ = SystemError("no pseudo-terminal");
    return false;
  }
  // The slave can be opened only once it is unlocked, so this comes before ::open below.
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
    error_ = SystemError("the pseudo-terminal could not be unlocked");
    Close();
    return false;
  }
  char name[128] = {};
  if (ptsname_r(master_, name, sizeof name) != 0) {
    error_ = SystemError("the pseudo-terminal has no name");
    Close();
    return false;
  }
  slaveName_ = QString::fromLocal8Bit(name);
  // On the master, these settings are the slave's.
  termios settings{};
  if (tcgetattr(master_, &settings) == 0) {
    cfmakeraw(&settings);
    cfsetspeed(&settings, SpeedOf(bitsPerSecond));
    tcsetattr(master_, TCSANOW, &settings);
  }
  // A master whose slave has never been opened reports no hang-up, as if Quorva had the port
  // open already. Opened and closed once here, the slave reads as closed until Quorva opens it.
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) {
    error_ = SystemError("the pseudo-terminal's other end could not be opened");
    Close();
    return false;
  }
  ::close(slave);
  return true;
}

void PseudoTerminal::Close() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PseudoTerminal::PeerPresent() const {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  // A timeout of 0 makes this a look, not a wait. POLLHUP is reported although only POLLIN is
  // asked for.
  if (poll(&p, 1, 0) < 0) return false;
  return (p.revents & POLLHUP) == 0;
}

qint64 PseudoTerminal::Waiting() const {
  int waiting = 0;
  if (master_ < 0 || ::ioctl(master_, FIONREAD, &waiting) != 0) return 0;
  return waiting;
}

// One call brings at most 16384 bytes, so a caller that wants more loops. limit has to be above 0,
// since a read of 0 bytes counts as kPeerGone.
PseudoTerminal::ReadResult PseudoTerminal::Read(QByteArray& into, qint64 limit) {
  char chunk[16384];
  const ssize_t got =
      ::read(master_, chunk, static_cast<size_t>(std::min<qint64>(limit, sizeof chunk)));
  if (got > 0) {
    into.append(chunk, got);
    return ReadResult::kData;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return ReadResult::kNothing;
  // EIO: nobody has the slave open any more, and everything it wrote has been read.
  if (got == 0 || errno == EIO) return ReadResult::kPeerGone;
  error_ = SystemError("reading the pseudo-terminal failed");
  return ReadResult::kFailed;
}

// May take fewer bytes than size, and none when the terminal is full: the caller keeps the rest
// and tries again.
qint64 PseudoTerminal::Write(const char* bytes, qint64 size) {
  const ssize_t put = ::write(master_, bytes, static_cast<size_t>(size));
  if (put >= 0) return put;
  if (errno == EAGAIN || errno == EINTR) return 0;
  error_ = SystemError("writing to the pseudo-terminal failed");
  return -1;
}

}  // namespace quorva::vcnc
