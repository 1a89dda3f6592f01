#pragma once

#include <QLabel>
#include <QObject>

#include "common/PictureBox.h"

namespace quorva {

// Makes a caption part of its toolbar picture's command: a mouse button pressed or released on the
// caption is pressed or released on the picture, whose pressed look follows it as for a press of
// its own, and a release over the caption clicks the picture. Owned by the caption.
class PictureCaption : public QObject {
  Q_OBJECT

 public:
  // What the second press of a double-click on the caption is to the picture.
  enum class SecondPress {
    kDoubleClick,  // the picture's double-click, as on the picture itself (no pressed look)
    kPress,        // one more press: the picture looks pressed again
  };

  PictureCaption(PictureBox* picture, QLabel* caption, SecondPress secondPress);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PictureBox* picture_;
  SecondPress secondPress_;
};

}  // namespace quorva
