#pragma once

#include <QPoint>
#include <Qt>

namespace quorva {

// Where the machine menu opens, in layout units of the main window, and what a release of a mouse
// button over a machine icon does to it.
class MenuPlacement {
 public:
  static constexpr int kMenuWidth = 1455;
  static constexpr int kMenuHeight = 2775;
  // Beside an icon the menu always opens at this top, whatever row the icon is in.
  static constexpr int kBesideIconTop = 600;
  // The icon area's left within the upper panel.
  static constexpr int kIconAreaLeft = 2400;
  // Icons further right than half the window's width open the menu to the left of the pointer,
  // so that it stays inside the window.
  static constexpr int kOpensLeftBeyond = 4680;
  static constexpr QPoint kToolbarPosition{3600, 0};

  enum class ReleaseAction { Nothing, Close, Open };

  // The menu's top-left for a right-click on an icon at iconLeft within the icon area, with the
  // pointer x units into the icon.
  static QPoint BesideIcon(int iconLeft, int x);

  // A release of button over an icon: nothing while a transfer runs, the right button opens the
  // menu, any other button closes it.
  static ReleaseAction OnIconRelease(Qt::MouseButton button, bool transferRunning);
};

}  // namespace quorva
