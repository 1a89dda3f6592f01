#include "shell/Toolbar.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/LayoutUnits.h"
#include "common/Pictures.h"

namespace quorva {

namespace {

// Lets a caption press and release its picture: the pressed look follows the caption's button.
class CaptionPress : public QObject {
 public:
  CaptionPress(PictureBox* picture, QLabel* caption) : QObject(caption), picture_(picture) {
    caption->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      picture_->SetBorder(true);
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      picture_->SetBorder(false);
      auto* release = static_cast<QMouseEvent*>(event);
      auto* caption = static_cast<QWidget*>(watched);
      if (caption->rect().contains(release->position().toPoint())) {
        emit picture_->clicked(release->button());
      }
      return true;
    }
    return false;
  }

 private:
  PictureBox* picture_;
};

}  // namespace

Toolbar::Toolbar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame6"));
  setFrameShape(QFrame::NoFrame);

  setup_ = AddPicture(pictures::kSetup, "bar(4)", {2280, 45, 270, 270});
  setup_->setToolTip(tr("Machine setup"));
  setupCaption_ = AddCaption(setup_, "Label3", QStringLiteral(" Setup"), 2520);
  connect(setup_, &PictureBox::clicked, this, &Toolbar::setupRequested);
}

PictureBox* Toolbar::AddPicture(const QString& picture, const char* name, QRect units) {
  auto* box = new PictureBox(picture, this);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  connect(box, &PictureBox::pressed, box, [box] { box->SetBorder(true); });
  connect(box, &PictureBox::released, box, [box] { box->SetBorder(false); });
  return box;
}

QLabel* Toolbar::AddCaption(PictureBox* picture, const char* name, const QString& text, int left) {
  auto* caption = new QLabel(text, this);
  caption->setObjectName(QString::fromLatin1(name));
  caption->setGeometry(UnitsToPixels(left, 100, 600, 255));
  new CaptionPress(picture, caption);
  return caption;
}

void Toolbar::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  // A light line along the top edge sets the strip off from the window's title.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, 0, width(), 0);
}

}  // namespace quorva
