#include "common/KeyFilterEdit.h"

#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

namespace quorva {

KeyFilterEdit::KeyFilterEdit(QWidget* parent) : QLineEdit(parent) {
  // Pasted or dropped text would bypass the key rule.
  setContextMenuPolicy(Qt::NoContextMenu);
  setAcceptDrops(false);
}

void KeyFilterEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit enterPressed();
    return;
  }
  if (event->matches(QKeySequence::Paste)) return;
  const QString text = event->text();
  const bool typesCharacter = !text.isEmpty() && text[0].isPrint() &&
                              !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  if (!rule_ || !typesCharacter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const int selected = static_cast<int>(selectedText().size());
  const std::optional<QChar> accepted =
      rule_(text[0], static_cast<int>(this->text().size()), selected);
  if (accepted) insert(QString(*accepted));
}

void KeyFilterEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // A pop-up (the box's own menu is off) or a window switch does not end an edit.
  if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
    return;
  }
  emit focusLost();
}

void KeyFilterEdit::dropEvent(QDropEvent* event) {
  event->ignore();
}

void KeyFilterEdit::mouseReleaseEvent(QMouseEvent* event) {
  // The middle button pastes the X11 selection.
  if (event->button() == Qt::MiddleButton) return;
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace quorva
