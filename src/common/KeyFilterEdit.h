#pragma once

#include <QChar>
#include <QLineEdit>
#include <functional>
#include <optional>

namespace quorva {

// A one-line box whose typed characters pass a key rule: the rule gets the character, the
// box's length and the length of its selection, and returns what to insert or nothing to refuse
// it. Backspace and the editing keys always work. Pasting is refused (it would bypass the rule),
// and Enter and the loss of the focus are reported for boxes that act on them.
class KeyFilterEdit : public QLineEdit {
  Q_OBJECT

 public:
  using KeyRule = std::function<std::optional<QChar>(QChar typed, int length, int selected)>;

  explicit KeyFilterEdit(QWidget* parent = nullptr);

  void SetKeyRule(KeyRule rule) { rule_ = std::move(rule); }

 signals:
  void enterPressed();
  void focusLost();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  KeyRule rule_;
};

}  // namespace quorva
