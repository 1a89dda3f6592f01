/*
 * Opens a pseudo-terminal pair and plays the far end of a serial line. Write and ReadAvailable
 * move bytes through the non-blocking master, while the slave handle serves to look at what the
 * component's side sees: its waiting input and its line settings. A handle of -1 means closed, and
 * the methods check for it before they use one.
 */
#include "support/PtyPeer.h"

#ifndef Q_OS_WIN

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace quorva {

namespace {

// The B constants are codes that need not equal the rate, hence the table. A speed it does not
// list gives 0.
int BitsPerSecondOf(speed_t speed) {
  static constexpr std::array<std::pair<speed_t, int>, 11> kSpeeds = {{{B150, 150},
                                                                       {B300, 300},
                                                                       {B600, 600},
                                                                       {B1200, 1200},
                                                                       {B2400, 2400},
                                                                       {B4800, 4800},
                                                                       {B9600, 9600},
                                                                       {B19200, 19200},
                                                                       {B38400, 38400},
                                                                       {B57600, 57600},
                                                                       {B115200, 115200}}};
  for (const auto& [code, bits] : kSpeeds) {
    if (code == speed) return bits;
  }
  return 0;
}

int WaitingOn(int handle) {
  int waiting = 0;
  if (handle < 0 || ::ioctl(handle, FIONREAD, &waiting) == -1) return 0;
  return waiting;
}

}  // namespace

PtyPeer::PtyPeer() {
  // Raw mode from the start: no echo, no line buffering and no newline translation, so bytes pass
  // unchanged.
  termios raw{};
  ::cfmakeraw(&raw);
  std::array<char, 128> name{};
  if (::openpty(&master_, &slave_, name.data(), &raw, nullptr) != 0) {
    // With both at -1, IsOpen() is false and HangUp() finds nothing to close.
    master_ = slave_ = -1;
    return;
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  // A server the test starts (ser2net, socat) must not hold the pair open: a hang-up would not
  // reach the component while it did.
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  deviceName_ = QString::fromLocal8Bit(name.data());
}

PtyPeer::~PtyPeer() {
  HangUp();
}

bool PtyPeer::Write(const QByteArray& bytes, int timeoutMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  qsizetype done = 0;
  while (done < bytes.size()) {
    if (master_ < 0) return false;
    const ssize_t written =
        ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (written > 0) {
      done += written;
      continue;
    }
    // EAGAIN means the pair is full and EINTR that a signal cut in; both are worth another try,
    // other errors are final.
    if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
    const qint64 left = timeoutMs - elapsed.elapsed();
    // The time is checked only after a write that took nothing, so even a timeout of 0 tries once.
    // On false, part of bytes may already have been sent.
    if (left <= 0) return false;
    pollfd writable{master_, POLLOUT, 0};
    ::poll(&writable, 1, static_cast<int>(std::min<qint64>(left, 10)));
  }
  return true;
}

QByteArray PtyPeer::ReadAvailable(qsizetype limit) {
  QByteArray bytes;
  std::array<char, 4096> chunk{};
  while (master_ >= 0 && bytes.size() < limit) {
    // With limit 5000 the first round asks for at most 4096 bytes and, if it gets them, the next
    // for 904.
    const auto want = static_cast<std::size_t>(
        std::min<qsizetype>(static_cast<qsizetype>(chunk.size()), limit - bytes.size()));
    const ssize_t got = ::read(master_, chunk.data(), want);
    // The master does not block, so an empty queue ends the loop here with an error return instead
    // of waiting.
    if (got <= 0) break;
    bytes.append(chunk.data(), got);
  }
  return bytes;
}

int PtyPeer::WaitingHere() const {
  return WaitingOn(master_);
}

int PtyPeer::WaitingForComponent() const {
  return WaitingOn(slave_);
}

bool PtyPeer::WaitUntilComponentCanSee(int timeoutMs) const {
  pollfd readable{slave_, POLLIN, 0};
  // poll() skips a negative handle and would sit out the whole timeout, so slave_ is tested first.
  return slave_ >= 0 && ::poll(&readable, 1, timeoutMs) == 1 && (readable.revents & POLLIN) != 0;
}

int PtyPeer::SlaveBitsPerSecond() const {
  termios settings{};
  // Line settings belong to the device, not to a handle, so this reads what the component set
  // through its own.
  if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) return 0;
  return BitsPerSecondOf(::cfgetospeed(&settings));
}

unsigned PtyPeer::SlaveControlFlags() const {
  termios settings{};
  if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) return 0;
  return static_cast<unsigned>(settings.c_cflag);
}

void PtyPeer::HangUp() {
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  // Resetting both makes a second call harmless, such as the destructor's after a test has hung
  // up.
  master_ = slave_ = -1;
}

}  // namespace quorva

#endif
