#pragma once

#include <QLabel>
#include <QObject>

#include "common/PictureBox.h"

namespace quorva {

// Makes a caption part of its toolbar picture's command: a mouse button pressed on the caption
// gives the picture its pressed look until it is released, and a release over the caption
// clicks the picture. Owned by the caption.
class PictureCaption : public QObject {
  Q_OBJECT

 public:
  PictureCaption(PictureBox* picture, QLabel* caption);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PictureBox* picture_;
};

}  // namespace quorva
