// The message boxes of the real window, as Qt draws them for the operator: each shows its text
// whole, no line cut at the box's edge and no word broken. ctest runs these at a scale of 1 and
// again at 1.5 (QT_SCALE_FACTOR), as on a high-density screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/QtDialogs.h"
#include "serial/QtSerialComponent.h"
#include "shell/MainWindow.h"
#include "support/FakeSerialPort.h"
#include "support/MainWindowHarness.h"
#include "support/QtPrinters.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/WholeText.h"

namespace quorva {
namespace {

// The real dialogs, noting the text each message box was given.
class NotingDialogs : public QtDialogs {
 public:
  QString given;
  Answer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                     MessageButtons buttons) override {
    given = text;
    return QtDialogs::ShowMessage(title, text, icon, buttons);
  }
};

class WindowMessageBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    QFile ini(QDir(dir.path()).filePath(QStringLiteral("Quorva.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(MainWindowHarness::Sections({QStringLiteral("LATHE2")}));
    ini.close();
    std::vector<SerialComponent*> scans;
    for (FakeSerialPort& scan : scanPorts) scans.push_back(&scan);
    window =
        std::make_unique<MainWindow>(MainWindow::Services{dir.path(), dialogs, port, scans, [] {}});
    window->ShowCentred();
    QApplication::setActiveWindow(window.get());
    // The machine's port is a USB adapter that is not plugged in.
    QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  }
  void TearDown() override {
    window.reset();
    QCoreApplication::processEvents();
  }

  // The box that action brings up, judged while it is on the screen, then closed; what of text
  // it does not show, or why there was nothing to judge.
  QString NotShownBy(const std::function<void()>& action, const QString& title) {
    QString notShown = QStringLiteral("<no message box>");
    const auto watch = OnNextModal<QMessageBox>([&](QMessageBox* box) {
      // The layout requests that follow the show, as the event loop delivers them.
      QCoreApplication::processEvents();
      notShown = box->windowTitle() == title
                     ? testing_support::WhatIsNotShown(*box, dialogs.given)
                     : QStringLiteral("the box is \"%1\"").arg(box->windowTitle());
      box->done(0);
    });
    action();
    return notShown;
  }

  QTemporaryDir dir;
  testing_support::ScopedEnvironmentVariable com1{
      "QUORVA_COM1", "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
  NotingDialogs dialogs;
  QtSerialComponent port;
  std::array<FakeSerialPort, 6> scanPorts;
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowMessageBoxTest, EveryBoxShowsItsTextWhole) {
  const struct {
    const char* name;
    const char* title;
    std::function<void()> action;
  } cases[] = {
      {"the port failure's details", "Why the port cannot be used",
       [&] {
         QTest::mouseClick(window->Harness().upper->DescriptionBox()->viewport(), Qt::LeftButton);
       }},
      {"a long message: Send with nothing to send", " ",
       [&] { QTest::mouseClick(window->Harness().transmit->SendButton(), Qt::LeftButton); }},
      {"Receive CNC Data with the port gone", "Can't receive",
       [&] { QTest::mouseClick(window->Harness().tools->Picture(3), Qt::LeftButton); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NotShownBy(c.action, QString::fromLatin1(c.title)), QString())
        << c.name << ", at a scale of " << window->devicePixelRatio();
  }
}

}  // namespace
}  // namespace quorva
