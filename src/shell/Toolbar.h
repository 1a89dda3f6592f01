#pragma once

#include <QFrame>
#include <QLabel>
#include <array>

#include "common/PictureBox.h"

namespace quorva {

// The strip of global commands along the top of the main window, Frame6. Each command is a
// picture bar(n) with an optional caption beside it; a left click on either runs the command,
// and pressing any mouse button on either gives the picture a pressed look while it is down.
// The strip only reports the commands: whoever wires it decides whether one may run.
class Toolbar : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kPictureCount = 8;

  explicit Toolbar(QWidget* parent = nullptr);

  // bar(number); nullptr for bar(5), which the strip does not have.
  PictureBox* Picture(int number) const { return pictures_.at(static_cast<std::size_t>(number)); }
  // The caption beside bar(number); nullptr for a picture without one.
  QLabel* Caption(int number) const { return captions_.at(static_cast<std::size_t>(number)); }
  PictureBox* SetupPicture() const { return Picture(4); }
  QLabel* SetupCaption() const { return Caption(4); }

 signals:
  void exitRequested();
  void editorRequested();
  void clearRequested();
  void setupRequested();
  void menuRequested();
  void receiveRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  using Command = void (Toolbar::*)();

  PictureBox* AddPicture(int number, const QString& picture, QRect units);
  void AddCommand(int number, Command command);
  // The caption beside bar(number); it is clickable only once it is made part of its picture.
  QLabel* AddCaption(int number, const char* name, const QString& text, QRect units);

  std::array<PictureBox*, kPictureCount> pictures_{};
  std::array<QLabel*, kPictureCount> captions_{};
};

}  // namespace quorva
