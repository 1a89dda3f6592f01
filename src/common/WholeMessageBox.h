#pragma once

#include <QMessageBox>
#include <QString>

namespace quorva {

// A message box that shows its text whole: as wide as its text needs, up to a limit the screen
// sets, wrapped only at spaces, so that no word (a device path, a network target) is broken in
// the middle; as high as the text is once wrapped.
//
// Qt's own box sizes itself as it shows and again on every layout request, and cuts a label that
// is wider than it chose; its label breaks a path at each "/" and "-", and any word anywhere once
// a text is wider than its own limit. This box settles its own size after Qt's, each time.
class WholeMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

  // The widest a box grows, on a screen wide enough: beyond that, lines wrap.
  static constexpr int kWidest = 1000;

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Sizes the box for its text, as it stands now.
  void FitText();

  bool fitting_ = false;
  QString text_;     // the text as it was given
  QString wrapped_;  // the text as the label shows it, wrapped here
};

}  // namespace quorva
