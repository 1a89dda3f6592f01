/*
 * Checks where an icon's menu opens and what releasing a mouse button over the icon does, running
 * tables of cases through MenuPlacement.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "panel/MenuPlacement.h"

// gtest finds this by argument-dependent lookup, so it has to stay in the global namespace, where
// QPoint lives.
inline void PrintTo(const QPoint& point, std::ostream* os) {
  *os << "(" << point.x() << ", " << point.y() << ")";
}

namespace quorva {
namespace {

TEST(MenuPlacementTest, BesideTheIconOrToTheLeftOfThePointerInTheLastColumn) {
  // Opening to the right, the menu's left is iconLeft + 2400 + x: 2880 + 2400 + 100 = 5380. From
  // 4681 on, 1455 comes off: 5520 + 2400 + 100 - 1455 = 6565.
  const struct {
    const char* name;
    int iconLeft, x;
    QPoint menu;
  } cases[] = {
      {"machine 2", 2880, 100, {5380, 600}},
      {"machine 4, last column", 5520, 100, {6565, 600}},
      {"machine 14, a lower row: same top", 5520, 0, {6465, 600}},
      {"machine 5, first column", 240, 412, {3052, 600}},
      {"half the window's width still opens to the right", 4680, 0, {7080, 600}},
      {"one unit beyond it opens to the left", 4681, 0, {7081 - 1455, 600}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuPlacement::BesideIcon(c.iconLeft, c.x), c.menu) << c.name;
  }
  EXPECT_EQ(MenuPlacement::kToolbarPosition, QPoint(3600, 0));
}

TEST(MenuPlacementTest, ARightReleaseOpensAnyOtherClosesNothingDuringATransfer) {
  using A = MenuPlacement::ReleaseAction;
  // A running transfer outranks the button: the same right release gives Open without one and
  // Nothing with one.
  const struct {
    Qt::MouseButton button;
    bool transferRunning;
    A action;
  } cases[] = {
      {Qt::RightButton, false, A::Open},   {Qt::LeftButton, false, A::Close},
      {Qt::MiddleButton, false, A::Close}, {Qt::RightButton, true, A::Nothing},
      {Qt::LeftButton, true, A::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MenuPlacement::OnIconRelease(c.button, c.transferRunning), c.action)
        << c.button << " " << c.transferRunning;
  }
}

}  // namespace
}  // namespace quorva
