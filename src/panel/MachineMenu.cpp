/*
 * Implements a menu as a plain child frame of the window instead of a native pop-up. OpenAt
 * remembers the focused widget and moves the focus to a button out of sight; when that button
 * loses the focus, the menu closes, unless KeepsMenuOpen accepts the reason. One event filter
 * handles that button, the item labels and the registered background areas. Choosing an item emits
 * its caption but does not itself close the menu.
 */
#include "panel/MachineMenu.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/LayoutUnits.h"
#include "panel/MachineMenuCommands.h"
#include "panel/MenuPlacement.h"

namespace quorva {

namespace {

using Commands = MachineMenuCommands;

constexpr int kItemLeft = 120;
constexpr int kItemWidth = 1215;
constexpr int kItemHeight = 255;
constexpr int kSeparatorLeft = 120;
constexpr int kSeparatorRight = 1320;
// Layout units, each lying in a gap between two items: Clear ends at 650 + 255 = 905 and Rename
// starts at 1080, with the line at 960 between them. Moving an item means checking these too.
constexpr int kSeparatorTops[] = {960, 1440, 1920, 2350};
constexpr int kShadowPixels = 2;

// The system's inactive-caption grey, as the classic Windows scheme has it: the menu's shadow.
const QColor kShadowColour(128, 128, 128);

// The focus leaves the window's widgets for these without the operator choosing anything else:
// another window coming to the front (a question asked by the command being run) or a pop-up.
bool KeepsMenuOpen(Qt::FocusReason reason) {
  return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason;
}

}  // namespace

MachineMenu::MachineMenu(QWidget* window) : QFrame(window) {
  setObjectName(QStringLiteral("frmMCMenu"));
  setFrameShape(QFrame::NoFrame);
  resize(UnitsToPixels(MenuPlacement::kMenuWidth), UnitsToPixels(MenuPlacement::kMenuHeight));
  setAutoFillBackground(true);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  // Without tracking, move events arrive only while a button is held down, and the highlight would
  // not follow the pointer.
  setMouseTracking(true);

  // The first number is the slot in items_ and part of the object name, not the place in the menu:
  // Clear has 3 but stands above Rename, which has 2.
  AddItem(0, 120, Commands::kOpen);
  AddItem(1, 380, Commands::kReceive);
  AddItem(3, 650, Commands::kClear);
  AddItem(2, 1080, Commands::kRename);
  AddItem(4, 1560, Commands::kDelete);
  AddItem(5, 2040, Commands::kProperties);
  AddItem(6, 2450, Commands::kPortScan);
  // Must follow the last AddItem, since Highlight goes through all of items_ and uses each
  // pointer. It also gives the items their plain colours.
  Highlight(nullptr);

  // Below the panel's visible area: it is never seen, only holds the focus.
  focusButton_ = new QPushButton(this);
  focusButton_->setObjectName(QStringLiteral("cmdMenuFocus"));
  focusButton_->setGeometry(UnitsToPixels(840, 2880, 255, 255));
  focusButton_->installEventFilter(this);

  hide();
}

void MachineMenu::AddItem(int index, int top, const QString& caption) {
  auto* item = new QLabel(caption, this);
  item->setObjectName(QStringLiteral("lblMC(%1)").arg(index));
  item->setGeometry(UnitsToPixels(kItemLeft, top, kItemWidth, kItemHeight));
  item->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  item->setIndent(4);
  item->setAutoFillBackground(true);
  item->setMouseTracking(true);
  // A QLabel has no click signal, so its mouse events are picked up by the filter and judged in
  // ItemEvent.
  item->installEventFilter(this);
  items_.at(static_cast<std::size_t>(index)) = item;
}

void MachineMenu::OpenAt(int left, int top) {
  move(UnitsToPixels(left, top));
  QWidget* before = window()->focusWidget();
  // When the menu is opened again while open, the focus is already on its own button. Remembering
  // that would lose the widget the focus has to return to.
  if (before != focusButton_) focusBefore_ = before;
  show();
  raise();
  focusButton_->setFocus(Qt::OtherFocusReason);
}

void MachineMenu::ShowMachineMenu() {
  OpenAt(MenuPlacement::kToolbarPosition);
}

void MachineMenu::OnIconReleased(int iconLeft, Qt::MouseButton button, int pointerX,
                                 bool transferRunning) {
  // x() is in pixels already, so only the new top is converted. BesideIcon gives the final
  // position when the menu opens.
  move(x(), UnitsToPixels(MenuPlacement::kBesideIconTop));
  switch (MenuPlacement::OnIconRelease(button, transferRunning)) {
    case MenuPlacement::ReleaseAction::Nothing:
      return;
    case MenuPlacement::ReleaseAction::Close:
      Close();
      return;
    case MenuPlacement::ReleaseAction::Open:
      OpenAt(MenuPlacement::BesideIcon(iconLeft, pointerX));
      return;
  }
}

// Handing back the focus makes the button lose it, so the event filter calls Close a second time
// from within ReturnFocus. By then the button has no focus, and the inner call just hides the
// menu. If the operator has already moved the focus elsewhere, it stays there.
void MachineMenu::Close() {
  if (isHidden()) return;
  // Hiding the menu with the focus in it would pass the focus on to whatever comes next.
  if (focusButton_->hasFocus()) ReturnFocus();
  hide();
}

void MachineMenu::ReturnFocus() {
  QWidget* before = focusBefore_.data();
  // The remembered widget may be null, or may have been hidden or disabled while the menu was
  // open; the button then simply gives up the focus.
  if (before != nullptr && before->isVisible() && before->isEnabled()) {
    before->setFocus(Qt::OtherFocusReason);
  } else {
    focusButton_->clearFocus();
  }
}

void MachineMenu::CloseOnBackgroundClick(QWidget* area) {
  // The filter compares watched objects with this list, and its cast to QWidget relies on only
  // widgets being added here.
  backgrounds_ << area;
  area->installEventFilter(this);
}

void MachineMenu::Highlight(QLabel* item) {
  for (QLabel* each : items_) {
    const bool highlighted = each == item;
    QPalette colours = each->palette();
    colours.setColor(QPalette::Window, highlighted ? palette().color(QPalette::Highlight)
                                                   : palette().color(QPalette::Button));
    colours.setColor(QPalette::WindowText, highlighted ? Qt::white : Qt::black);
    each->setPalette(colours);
  }
}

bool MachineMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == focusButton_) {
    if (event->type() == QEvent::FocusOut &&
        !KeepsMenuOpen(static_cast<QFocusEvent*>(event)->reason())) {
      Close();
    }
    // False lets the button handle its own event as usual.
    return false;
  }
  for (QLabel* item : items_) {
    if (watched == item) return ItemEvent(item, event);
  }
  if (event->type() == QEvent::MouseButtonRelease && backgrounds_.contains(watched)) {
    auto* area = static_cast<QWidget*>(watched);
    const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
    // The area also gets releases that began on it but ended outside, and those its children
    // ignored and passed up. Only a release on bare background closes the menu.
    if (area->rect().contains(at) && area->childAt(at) == nullptr) Close();
  }
  return false;
}

bool MachineMenu::ItemEvent(QLabel* item, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      Highlight(item);
      // True stops the event here. Otherwise the label would ignore it, it would pass to the
      // menu's mouseMoveEvent, and the highlight would be cleared at once.
      return true;
    case QEvent::MouseButtonPress:
    // The second press of two quick clicks arrives as a double-click; treating it as a press lets
    // that click count too.
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressedItem_ = item;
      return true;
    case QEvent::MouseButtonRelease: {
      auto* release = static_cast<QMouseEvent*>(event);
      // The label that was pressed also receives the release, wherever the pointer is. Pressing on
      // Open and letting go over Delete therefore fails the rectangle test, and nothing is chosen.
      const bool clicked = release->button() == Qt::LeftButton && pressedItem_ == item &&
                           item->rect().contains(release->position().toPoint());
      if (release->button() == Qt::LeftButton) pressedItem_ = nullptr;
      if (clicked) {
        // The highlight and pressedItem_ are cleared before the signal, because a directly
        // connected slot runs to its end inside emit.
        Highlight(nullptr);
        emit itemChosen(item->text());
      }
      return true;
    }
    default:
      return false;
  }
}

// Reached when the pointer is on the frame between the items, where none should be highlighted.
void MachineMenu::mouseMoveEvent(QMouseEvent* event) {
  Highlight(nullptr);
  QFrame::mouseMoveEvent(event);
}

void MachineMenu::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // Etched separators: a groove in the button shadow with a light line along its lower edge.
  const int left = UnitsToPixels(kSeparatorLeft);
  const int length = UnitsToPixels(kSeparatorRight) - left;
  for (int top : kSeparatorTops) {
    const int y = UnitsToPixels(top);
    // With y at 64 this darkens rows 63 and 64, and the next line paints row 64 light, so the
    // order of the two calls matters.
    painter.fillRect(left, y - 1, length, 2, palette().color(QPalette::Dark));
    painter.fillRect(left, y, length, 1, palette().color(QPalette::Light));
  }
  // The right and bottom edges cast a shadow, which sets the borderless panel off the window.
  painter.fillRect(width() - kShadowPixels, 0, kShadowPixels, height(), kShadowColour);
  // Both strips lie inside the frame's own rectangle, since a child widget cannot paint beyond it.
  painter.fillRect(0, height() - kShadowPixels, width(), kShadowPixels, kShadowColour);
}

}  // namespace quorva
