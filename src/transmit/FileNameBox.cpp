#include "transmit/FileNameBox.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include "common/Pictures.h"

namespace quorva {

FileNameBox::FileNameBox(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  // Taken by a click only: the window's first focus must not clear the resize hint.
  setFocusPolicy(Qt::ClickFocus);
  setCursor(ResizePointer());
  setContextMenuPolicy(Qt::NoContextMenu);
  setToolTip(tr("Drag up or down to resize the transmit pane"));
}

void FileNameBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  emit focusTaken();
}

void FileNameBox::mousePressEvent(QMouseEvent* event) {
  // Dragging here moves the pane; it never selects text.
  pressed_ = true;
  event->accept();
}

void FileNameBox::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
}

void FileNameBox::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!pressed_) return;
  pressed_ = false;
  emit released(static_cast<int>(event->position().y()));
}

void FileNameBox::mouseDoubleClickEvent(QMouseEvent* event) {
  pressed_ = true;
  event->accept();
}

}  // namespace quorva
