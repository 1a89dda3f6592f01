#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>

#include "common/WholeMessageBox.h"
#include "support/QtPrinters.h"
#include "support/WholeText.h"

namespace quorva {
namespace {

// A message naming a long device path shows the path on one line: the box grows wide enough for
// it rather than breaking it in the middle.
TEST(MessageBoxTest, ALongPathIsNeverBrokenInsideAWord) {
  const QString path =
      QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  WholeMessageBox box(QMessageBox::Warning, QStringLiteral("Can't send"),
                      QStringLiteral("The connection to the port was lost during the transfer: The "
                                     "port %1 was lost: the device was removed or hung up")
                          .arg(path),
                      QMessageBox::Ok);
  box.show();
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance(path));
  box.hide();
}

// Texts as the program shows them: the box is as wide as its lines and as high as they are, and
// wraps only at spaces, never at a "/" or "-" inside a path.
TEST(MessageBoxTest, EveryTextShowsWholeWithNoWordBroken) {
  const struct {
    const char* name;
    QString text;
  } cases[] = {
      {"short lines, one long word",
       QStringLiteral("COM1 is the device /dev/ttyUSB7.\r\n\r\nWhat went wrong: Cannot open "
                      "the port\r\n\r\nThe serial devices this computer has:\r\n    "
                      "/dev/ttyS0\r\n\r\nTo use another device as COM1, start Quorva "
                      "with\r\n    QUORVA_COM1=/dev/ttyS0")},
      {"a path in a long sentence",
       QStringLiteral("The connection to the port was lost during the transfer, and what was "
                      "queued for the control is gone: the port "
                      "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 was lost: "
                      "the device was removed or hung up. Check the cable and send again.")},
      {"a long paragraph",
       QStringLiteral("You need to select a machine and Open a program into Quorva's code window "
                      "before you can send it to the CNC\r\nTo Open a CNC program, click the "
                      "machine icon and select 'Open' from the menu and select your program. "
                      "Then come back and click the Send button to send it to the selected CNC")},
      {"one word", QStringLiteral("Done")},
  };
  for (const auto& c : cases) {
    WholeMessageBox box(QMessageBox::Information, QStringLiteral("Why the port cannot be used"),
                        c.text, QMessageBox::Ok);
    box.show();
    // The layout requests that follow the show, as the event loop delivers them.
    QCoreApplication::processEvents();
    EXPECT_EQ(testing_support::WhatIsNotShown(box, c.text), QString()) << c.name;
    box.hide();
  }
}

}  // namespace
}  // namespace quorva
