#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace quorva {

// A picture stretched over the box, with an optional thin border, that reports the mouse and,
// when asked to, files dropped onto it from the desktop.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  PictureBox(QString picture, QWidget* parent = nullptr);

  void SetBorder(bool shown);
  bool HasBorder() const { return border_; }
  void SetAcceptsFiles(bool accepts) { setAcceptDrops(accepts); }

  // A mouse button on the box, or on something that is part of it (its caption), as the box
  // reports it. The second press of a double-click comes as DoublePress. pos is in the box's own
  // coordinates; over: the release is over what was pressed, so it clicks the box.
  void Press(Qt::MouseButton button);
  void DoublePress(Qt::MouseButton button);
  void Release(Qt::MouseButton button, QPoint pos, bool over);

 signals:
  void pressed(Qt::MouseButton button);
  // Every release; pos is in the box's coordinates.
  void released(Qt::MouseButton button, QPoint pos);
  // A release over the box (or its caption) after a press on it.
  void clicked(Qt::MouseButton button);
  // The second press of a double-click with the left button.
  void doubleClicked();
  // The local files of a drop, in the order given; empty when the drop carried no files.
  void filesDropped(const QStringList& paths);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QString picture_;
  bool border_ = false;
};

}  // namespace quorva
