/*
 * Catches the caption's mouse presses, double-clicks and releases and replays them on the picture.
 * Returning true keeps them from the label itself; other events pass through untouched.
 */
#include "common/PictureCaption.h"

#include <QEvent>
#include <QMouseEvent>

namespace quorva {

PictureCaption::PictureCaption(PictureBox* picture, QLabel* caption, SecondPress secondPress)
    : QObject(caption), picture_(picture), secondPress_(secondPress) {
  caption->installEventFilter(this);
}

bool PictureCaption::eventFilter(QObject* watched, QEvent* event) {
  const auto* caption = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      picture_->Press(static_cast<QMouseEvent*>(event)->button());
      return true;
    case QEvent::MouseButtonDblClick: {
      const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
      if (secondPress_ == SecondPress::kDoubleClick) {
        picture_->DoublePress(button);
      } else {
        picture_->Press(button);
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* release = static_cast<QMouseEvent*>(event);
      const QPoint at = release->position().toPoint();
      // The point goes from the caption to its parent and from there to the picture, so that
      // parent must be an ancestor of the picture too. Whether it clicks is judged by the
      // caption's own area.
      picture_->Release(release->button(),
                        picture_->mapFrom(caption->parentWidget(), caption->mapToParent(at)),
                        caption->rect().contains(at));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace quorva
