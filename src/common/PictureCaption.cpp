#include "common/PictureCaption.h"

#include <QEvent>
#include <QMouseEvent>

namespace quorva {

PictureCaption::PictureCaption(PictureBox* picture, QLabel* caption)
    : QObject(caption), picture_(picture) {
  caption->installEventFilter(this);
}

bool PictureCaption::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      picture_->SetBorder(true);
      return true;
    case QEvent::MouseButtonRelease: {
      picture_->SetBorder(false);
      const auto* release = static_cast<QMouseEvent*>(event);
      const auto* caption = static_cast<QWidget*>(watched);
      if (caption->rect().contains(release->position().toPoint())) {
        emit picture_->clicked(release->button());
      }
      return true;
    }
    default:
      return false;
  }
}

}  // namespace quorva
