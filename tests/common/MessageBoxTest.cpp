#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include "common/QtDialogs.h"

namespace quorva {
namespace {

// A message naming a long device path shows the path on one line: the box grows wide enough for
// it rather than breaking it in the middle.
TEST(MessageBoxTest, ALongPathIsNeverBrokenInsideAWord) {
  const QString path =
      QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Can't send"),
                  QStringLiteral("The connection to the port was lost during the transfer: The "
                                 "port %1 was lost: the device was removed or hung up")
                      .arg(path),
                  QMessageBox::Ok);
  KeepWordsWhole(box);
  box.show();
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(path));
  box.hide();
}

}  // namespace
}  // namespace quorva
