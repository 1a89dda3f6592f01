#pragma once

#include <QFrame>
#include <QLabel>

#include "common/PictureBox.h"

namespace quorva {

// The strip of global commands along the top of the main window. Each command is a picture with
// an optional caption beside it; both run the command and give the picture a pressed look while
// the mouse button is down.
class Toolbar : public QFrame {
  Q_OBJECT

 public:
  explicit Toolbar(QWidget* parent = nullptr);

  PictureBox* SetupPicture() const { return setup_; }
  QLabel* SetupCaption() const { return setupCaption_; }

 signals:
  void setupRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A caption that runs its picture's command.
  QLabel* AddCaption(PictureBox* picture, const char* name, const QString& text, int left);
  PictureBox* AddPicture(const QString& picture, const char* name, QRect units);

  PictureBox* setup_ = nullptr;
  QLabel* setupCaption_ = nullptr;
};

}  // namespace quorva
