/*
 * Tests the pop-up machine menu on its own, in a plain window, with real focus changes and mouse
 * events. The menu opens from a release over an icon or from ShowMachineMenu(), and it holds the
 * focus through a button placed out of sight. Losing that focus to another widget closes it, while
 * a chosen item only reports its caption and leaves it open. The window must therefore be active
 * before a test starts, or the focus checks would mean nothing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/LayoutUnits.h"
#include "panel/MachineMenu.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The menu in a window of the main window's size, beside a button and a text box that can take
// the focus and an area whose background closes the menu when clicked.
class MachineMenuTest : public testing::Test {
 protected:
  QWidget window;
  QPushButton* send = new QPushButton(QStringLiteral("Send"), &window);
  QLineEdit* edit = new QLineEdit(&window);
  QWidget* area = new QWidget(&window);
  QWidget* icon = new QWidget(area);
  MachineMenu* menu = new MachineMenu(&window);
  QStringList chosen;

  void SetUp() override {
    window.resize(UnitsToPixels(9360), UnitsToPixels(6800));
    send->setGeometry(UnitsToPixels(7500, 4500, 1500, 400));
    edit->setGeometry(UnitsToPixels(7500, 5200, 1500, 400));
    area->setGeometry(UnitsToPixels(0, 3000, 3000, 1500));
    // The icon is a child of the area, so this position counts from the area's corner, not the
    // window's.
    icon->setGeometry(UnitsToPixels(240, 360, 825, 705));
    QObject::connect(menu, &MachineMenu::itemChosen,
                     [this](const QString& caption) { chosen << caption; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QColor Background(int item) const { return menu->Item(item)->palette().color(QPalette::Window); }
  QColor Text(int item) const { return menu->Item(item)->palette().color(QPalette::WindowText); }
  // The items shown in the highlight colours; every other must show the normal ones.
  std::vector<int> Highlighted() const {
    // An item counts as highlighted only with both colours changed. One with a highlighted
    // background and black text falls into the else branch and fails there, so each call also
    // checks the items it does not return.
    std::vector<int> highlighted;
    for (int i = 0; i < MachineMenu::kItemCount; ++i) {
      if (Background(i) == menu->palette().color(QPalette::Highlight) && Text(i) == Qt::white) {
        highlighted.push_back(i);
      } else {
        EXPECT_EQ(Background(i), menu->palette().color(QPalette::Button)) << i;
        EXPECT_EQ(Text(i), QColor(Qt::black)) << i;
      }
    }
    return highlighted;
  }
};

TEST_F(MachineMenuTest, ItemsInTheirOrderWithTheFocusButtonOutOfSight) {
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_EQ(menu->objectName(), "frmMCMenu");
  EXPECT_EQ(menu->size(), UnitsToPixels(0, 0, 1455, 2775).size());
  // Listed from top to bottom, which is not the order of the indexes: Clear has index 3 but stands
  // above Rename, index 2.
  const struct {
    int index, top;
    const char* caption;
  } items[] = {{0, 120, "Open"},      {1, 380, "Receive"}, {3, 650, "Clear"},
               {2, 1080, "Rename"},   {4, 1560, "Delete"}, {5, 2040, "Properties"},
               {6, 2450, "Port Scan"}};
  for (const auto& item : items) {
    QLabel* label = menu->Item(item.index);
    EXPECT_EQ(label->objectName(), QStringLiteral("lblMC(%1)").arg(item.index));
    EXPECT_EQ(label->text(), item.caption);
    EXPECT_EQ(label->geometry(), UnitsToPixels(120, item.top, 1215, 255)) << item.caption;
  }
  EXPECT_EQ(menu->FocusButton()->objectName(), "cmdMenuFocus");
  // Its top, 2880, lies below the menu's height of 2775, so it is clipped from view but can still
  // take the focus.
  EXPECT_EQ(menu->FocusButton()->geometry(), UnitsToPixels(840, 2880, 255, 255));
  EXPECT_GE(menu->FocusButton()->y(), menu->height()) << "never seen";
  EXPECT_TRUE(Highlighted().empty());
}

TEST_F(MachineMenuTest, AReleaseOverAnIconOpensBesideThePointerOrClosesOrDoesNothing) {
  // The first number is the icon's left edge and the third is added to it: 2880 + 100 + 2400 =
  // 5380. For 5520 the same sum is 8020, and with the menu's width of 1455 it would end at 9475,
  // past the window's 9360. There the menu goes one width to the left: 8020 - 1455 = 6565.
  menu->OnIconReleased(2880, Qt::RightButton, 100, false);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->pos(), UnitsToPixels(5380, 600));
  EXPECT_TRUE(menu->FocusButton()->hasFocus());

  menu->OnIconReleased(5520, Qt::RightButton, 100, false);
  EXPECT_EQ(menu->pos(), UnitsToPixels(6565, 600)) << "left of the pointer in the last column";
  EXPECT_TRUE(menu->FocusButton()->hasFocus());

  menu->OnIconReleased(5520, Qt::LeftButton, 100, false);
  EXPECT_FALSE(menu->IsOpen());

  menu->OnIconReleased(2880, Qt::RightButton, 100, true);
  EXPECT_FALSE(menu->IsOpen()) << "a transfer runs";
  menu->ShowMachineMenu();
  menu->OnIconReleased(2880, Qt::LeftButton, 100, true);
  EXPECT_TRUE(menu->IsOpen()) << "a transfer runs: not even closed";
  EXPECT_EQ(menu->pos(), UnitsToPixels(3600, 600)) << "though its top is set";
}

TEST_F(MachineMenuTest, TheItemUnderThePointerIsHighlightedUntilThePointerMovesOverTheMenu) {
  menu->ShowMachineMenu();
  QTest::mouseMove(menu->Item(1));
  EXPECT_EQ(Highlighted(), std::vector<int>{1});
  QTest::mouseMove(menu->Item(4));
  EXPECT_EQ(Highlighted(), std::vector<int>{4});
  // 960 lies in the gap between Clear, which ends at 650 + 255 = 905, and Rename, which starts at
  // 1080.
  QTest::mouseMove(menu, UnitsToPixels(700, 960));
  EXPECT_TRUE(Highlighted().empty()) << "over a separator";

  QTest::mouseMove(menu->Item(5));
  // The pointer goes straight from the item to the window, so the menu itself gets no move that
  // would clear the highlight.
  QTest::mouseMove(&window, send->geometry().center());
  EXPECT_EQ(Highlighted(), std::vector<int>{5}) << "leaving the menu keeps the highlight";
}

TEST_F(MachineMenuTest, ALeftClickOnAnItemReportsItsCaption) {
  menu->ShowMachineMenu();
  QTest::mouseClick(menu->Item(3), Qt::RightButton);
  EXPECT_TRUE(chosen.isEmpty());
  for (int i = 0; i < MachineMenu::kItemCount; ++i) {
    // Moving there first highlights the item, so the check after the click sees a real change
    // back.
    QTest::mouseMove(menu->Item(i));
    QTest::mouseClick(menu->Item(i), Qt::LeftButton);
    EXPECT_TRUE(Highlighted().empty()) << "the chosen item returns to the normal colours";
  }
  EXPECT_EQ(chosen, QStringList({"Open", "Receive", "Rename", "Clear", "Delete", "Properties",
                                 "Port Scan"}));
  EXPECT_TRUE(menu->IsOpen()) << "whoever runs the command closes it";
}

TEST_F(MachineMenuTest, TheFocusGoingElsewhereClosesIt) {
  menu->ShowMachineMenu();
  QTest::mouseClick(send, Qt::LeftButton);
  EXPECT_FALSE(menu->IsOpen());
  // Closing this way must leave the focus where the user put it, not return it to an earlier
  // widget.
  EXPECT_TRUE(send->hasFocus());

  menu->ShowMachineMenu();
  QTest::keyClick(menu->FocusButton(), Qt::Key_Tab);
  EXPECT_FALSE(menu->IsOpen());
}

TEST_F(MachineMenuTest, AnotherWindowInFrontLeavesItOpen) {
  // A command's question or dialog comes first; the menu closes after the command.
  menu->ShowMachineMenu();
  // A second top-level window takes the focus by becoming active, which must not be treated like a
  // focus change inside the menu's own window.
  QWidget question;
  question.show();
  QApplication::setActiveWindow(&question);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&question));
  EXPECT_TRUE(menu->IsOpen());
  question.hide();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_TRUE(menu->FocusButton()->hasFocus());
}

TEST_F(MachineMenuTest, ClosingGivesTheFocusBackAndPassesItToNoOneElse) {
  edit->setFocus();
  menu->ShowMachineMenu();
  menu->Close();
  EXPECT_FALSE(menu->IsOpen());
  EXPECT_TRUE(edit->hasFocus());

  menu->ShowMachineMenu();
  // The widget that had the focus before the menu opened can no longer take it. Qt would by
  // default hand the focus of a hidden widget to the next one in the tab order, and that must not
  // happen here.
  edit->hide();
  menu->Close();
  EXPECT_EQ(QApplication::focusWidget(), nullptr) << "not the next widget along";
}

TEST_F(MachineMenuTest, AClickOnTheAreaBackgroundClosesItAClickOnAnIconDoesNot) {
  menu->CloseOnBackgroundClick(area);
  menu->ShowMachineMenu();
  // A plain widget ignores mouse presses, so Qt passes this one on to the area. The area must
  // still tell it from a click on its own background.
  QTest::mouseClick(icon, Qt::LeftButton);
  EXPECT_TRUE(menu->IsOpen());
  // The bottom right corner is well clear of the icon, which ends at 1065 units both across and
  // down.
  QTest::mouseClick(area, Qt::LeftButton, {}, QPoint(area->width() - 5, area->height() - 5));
  EXPECT_FALSE(menu->IsOpen());
}

}  // namespace
}  // namespace quorva
