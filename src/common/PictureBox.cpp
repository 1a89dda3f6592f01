/*
 * Paints a picture over the widget and turns mouse and drop events into signals. The mouse
 * handlers go through Press, DoublePress and Release, which other widgets can call too, so a press
 * from either source raises the same signals.
 */
#include "common/PictureBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include "common/Pictures.h"

namespace quorva {

PictureBox::PictureBox(QString picture, QWidget* parent)
    : QWidget(parent), picture_(std::move(picture)) {}

void PictureBox::SetBorder(bool shown) {
  if (border_ == shown) return;
  border_ = shown;
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawPicture(painter, picture_, QRectF(rect()));
  if (border_) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom edges just beyond the rectangle's size, so it is
    // made one smaller to keep them inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void PictureBox::Press(Qt::MouseButton button) {
  emit pressed(button);
}

// Qt sends press, release, double-click, release, so a left double-click on the box emits pressed,
// released, clicked, doubleClicked, released and clicked.
void PictureBox::DoublePress(Qt::MouseButton button) {
  if (button == Qt::LeftButton) emit doubleClicked();
}

void PictureBox::Release(Qt::MouseButton button, QPoint pos, bool over) {
  emit released(button, pos);
  if (over) emit clicked(button);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  Press(event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Qt sends the release to the widget that was pressed even when the pointer has left it, so the
  // position decides whether it is a click.
  Release(event->button(), pos, rect().contains(pos));
}

void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) {
  DoublePress(event->button());
}

void PictureBox::dragEnterEvent(QDragEnterEvent* event) {
  event->acceptProposedAction();
}

void PictureBox::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void PictureBox::dropEvent(QDropEvent* event) {
  QStringList paths;
  if (event->mimeData()->hasUrls()) {
    for (const QUrl& url : event->mimeData()->urls()) {
      if (url.isLocalFile()) paths << url.toLocalFile();
    }
  }
  event->acceptProposedAction();
  emit filesDropped(paths);
}

}  // namespace quorva
