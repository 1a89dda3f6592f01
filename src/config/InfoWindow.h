#pragma once

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quorva {

// The information window: one explanation of a setting, in grey on white, with an OK button
// that takes the keyboard focus only after a second, so that a key still held down from opening
// the window does not close it at once.
class InfoWindow : public QDialog {
  Q_OBJECT

 public:
  InfoWindow(const QString& text, QWidget* parent = nullptr);

  QPlainTextEdit* TextArea() const { return text_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  QPlainTextEdit* text_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace quorva
