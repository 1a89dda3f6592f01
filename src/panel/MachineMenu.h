#pragma once

#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPushButton>
#include <array>

namespace quorva {

// The machine menu frmMCMenu: a borderless panel of the main window with the commands for the
// current machine. It is not a system menu: it stays open while the focus rests on its hidden
// button cmdMenuFocus and closes as soon as the focus goes anywhere else in the window.
// Positions are layout units within the window.
class MachineMenu : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kItemCount = 7;

  // window: the main window, whose child the menu is.
  explicit MachineMenu(QWidget* window);

  // lblMC(index), numbered as the items are named, which is not their order on the menu.
  QLabel* Item(int index) const { return items_.at(static_cast<std::size_t>(index)); }
  QPushButton* FocusButton() const { return focusButton_; }

  // Shows the menu at left, top in front of the window and gives cmdMenuFocus the focus.
  void OpenAt(int left, int top);
  void OpenAt(QPoint position) { OpenAt(position.x(), position.y()); }
  // The toolbar's Menu command opens it here.
  void ShowMachineMenu();
  // A release of button over the machine icon at iconLeft within the icon area, the pointer
  // pointerX units into the icon: the right button opens the menu beside the pointer, any other
  // closes it, and nothing happens while a transfer runs.
  void OnIconReleased(int iconLeft, Qt::MouseButton button, int pointerX, bool transferRunning);
  // Hides the menu; the focus goes back to where it was before the menu opened.
  void Close();
  bool IsOpen() const { return !isHidden(); }

  // Closes the menu when the background of area (not one of its children) is clicked: a click
  // there moves no focus.
  void CloseOnBackgroundClick(QWidget* area);

 signals:
  // A click on an item; the caller runs its command and then closes the menu.
  void itemChosen(const QString& caption);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void AddItem(int index, int top, const QString& caption);
  // Normal colours for every item, then the highlight for item (none when nullptr).
  void Highlight(QLabel* item);
  bool ItemEvent(QLabel* item, QEvent* event);
  void ReturnFocus();

  std::array<QLabel*, kItemCount> items_{};
  QPushButton* focusButton_ = nullptr;
  QLabel* pressedItem_ = nullptr;
  QPointer<QWidget> focusBefore_;
  QList<QPointer<QWidget>> backgrounds_;
};

}  // namespace quorva
