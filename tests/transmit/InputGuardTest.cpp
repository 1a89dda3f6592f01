/*
 * Checks when FlushOverflowingInput empties a port's input. UnreadPort answers with a settable
 * unread count and open state and counts the flushes, so a test sets those, calls the guard and
 * reads the counter.
 */
#include <gtest/gtest.h>

#include "transmit/InputGuard.h"

namespace quorva {
namespace {

class UnreadPort : public SerialComponent {
 public:
  bool open = true;
  int unread = 0;
  int flushes = 0;
  bool IsOpen() const override { return open; }
  void SetOpen(bool value) override { open = value; }
  int InCount() override {
    RequireOpen();
    return unread;
  }
  int OutCount() override { return 0; }
  void FlushInput() override {
    RequireOpen();
    ++flushes;
  }
  void SendByte(int) override {}
  void SendText(const QByteArray&) override {}
  int ReadInput(QByteArray&) override { return 0; }
  QString LastError() const override { return {}; }

 protected:
  void ApplyLineSettings() override {}
  void ApplyModemLines() override {}
};

TEST(InputGuardTest, FlushesOnlyAboveSixThousandUnreadBytes) {
  UnreadPort port;
  port.unread = 6000;
  FlushOverflowingInput(port);
  EXPECT_EQ(port.flushes, 0);
  // One byte past the limit: 6000 is left alone, 6001 is flushed.
  port.unread = 6001;
  FlushOverflowingInput(port);
  EXPECT_EQ(port.flushes, 1);
}

TEST(InputGuardTest, AClosedPortIsLeftAlone) {
  UnreadPort port;
  port.open = false;
  // Well past 6000, so that only the closed state can keep the count of flushes at 0.
  port.unread = 9000;
  EXPECT_NO_THROW(FlushOverflowingInput(port));
  EXPECT_EQ(port.flushes, 0);
}

}  // namespace
}  // namespace quorva
