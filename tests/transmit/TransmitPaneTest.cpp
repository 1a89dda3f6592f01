#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "common/LayoutUnits.h"
#include "config/MachineTable.h"
#include "serial/PortControl.h"
#include "support/FakeSerialPort.h"
#include "support/QtPrinters.h"
#include "support/QuietPortFailureView.h"
#include "support/RecordingDialogs.h"
#include "transmit/TransmitPane.h"
#include "transmit/TransmitSide.h"

namespace quorva {
namespace {

QRect Units(int left, int top, int width, int height) {
  return UnitsToPixels(left, top, width, height);
}

// The transmit pane in a window of its own, with the transmit side over it.
class TransmitPaneTest : public testing::Test {
 protected:
  QWidget window;
  QWidget* hiddenStore = new QWidget(&window);
  TransmitPane* pane = new TransmitPane(&window, hiddenStore);
  FakeSerialPort port;
  MachineTable machines;
  testing_support::QuietPortFailureView failures;
  PortControl control{port, machines, failures};
  testing_support::RecordingDialogs dialogs;
  TransmitSide side{*pane, port, machines, control, dialogs};
  QWidget* panel = pane->WaitingPanel();

  void SetUp() override {
    hiddenStore->hide();
    window.resize(UnitsToPixels(9360), UnitsToPixels(6800));
    pane->setGeometry(Units(TransmitPane::kLeft, 2000, TransmitPane::kWidth, 4220));
    window.show();
  }

  void Click(const char* button) {
    auto* widget = panel->findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(widget, nullptr) << button;
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  // Whether the panel lies over the centre of a control of the pane.
  bool PanelCovers(QWidget* control) const {
    QWidget* top = pane->childAt(control->geometry().center());
    return top == panel || panel->isAncestorOf(top);
  }
};

// The logic names the use; the pane decides where the panel stands for it, and so how much of it
// shows. A form changes the place only: showing and hiding stay the logic's.
TEST_F(TransmitPaneTest, TheWaitingPanelStandsWhereEachFormWantsIt) {
  EXPECT_EQ(panel->geometry(), Units(4800, 1200, 1815, 495)) << "as laid out";
  const struct {
    const char* name;
    WaitingPanelForm form;
    QRect units;
    bool coversSend;
  } cases[] = {
      {"start signal", WaitingPanelForm::kStartSignal, {4680, 0, 1935, 975}, true},
      {"explained", WaitingPanelForm::kExplained, {1800, 0, 4935, 2535}, true},
      {"indicator", WaitingPanelForm::kIndicator, {4680, 1320, 1935, 495}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    side.SetWaitingPanelForm(c.form);
    EXPECT_FALSE(side.WaitingPanel().IsVisible());
    EXPECT_EQ(panel->geometry(),
              Units(c.units.x(), c.units.y(), c.units.width(), c.units.height()));
    side.WaitingPanel().Show();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(side.WaitPanelShown());
    EXPECT_EQ(PanelCovers(pane->SendButton()), c.coversSend);
    side.WaitingPanel().Hide();
    EXPECT_FALSE(side.WaitPanelShown());
  }
}

TEST_F(TransmitPaneTest, TheWaitingPanelsButtonsAnswerTheWait) {
  side.SetWaitingPanelForm(WaitingPanelForm::kStartSignal);
  side.WaitingPanel().Show();
  Click("Command2");  // "?"
  EXPECT_EQ(panel->geometry(), Units(1800, 0, 4935, 2535)) << "the explanation and Cancel show";
  EXPECT_TRUE(panel->isVisible());
  Click("Command3");  // "Cancel"
  EXPECT_TRUE(side.RepeatCancel().IsDown());
  Click("Command1");  // "Don't wait"
  EXPECT_FALSE(side.WaitPanelShown());
  EXPECT_EQ(panel->geometry(), Units(1800, 0, 4935, 2535)) << "hidden where it stood";
}

}  // namespace
}  // namespace quorva
