#pragma once

#include <QLineEdit>

namespace quorva {

// The read-only box above a transmit buffer that shows the loaded file's path. It is also the
// transmit pane's drag handle: it never keeps the focus, and a mouse button released after a
// press in it reports how far below (or above, negative) its top edge the pointer is.
class FileNameBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit FileNameBox(QWidget* parent = nullptr);

 signals:
  void focusTaken();
  void released(int yPixels);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace quorva
