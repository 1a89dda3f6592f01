#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>

#include "common/Controls.h"

namespace quorva {

// A plain text box holding program text. The widget knows one kind of line break, the program
// three (CR LF, lone LF, lone CR): text goes in and comes out through ToDisplayText and
// FromDisplayText, so every byte survives the trip. Positions given to and taken from this
// control count raw characters, where a CR LF is two characters but one break in the widget.
// Changes made through it are not the operator's edits and cannot be undone with Ctrl+Z.
class PlainTextControl : public TextControl {
 public:
  explicit PlainTextControl(QPlainTextEdit* edit);

  QPlainTextEdit* Widget() const { return edit_; }

  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  QString Text() const override;
  // The caret goes to the start.
  void SetText(const QString& text) override;
  // The caret goes to the end, after the new text, and the view follows it there.
  void AppendText(const QString& text) override;
  bool IsReadOnly() const override;
  void SetReadOnly(bool readOnly) override;
  void SetCaret(qsizetype position) override;
  void Select(qsizetype start, qsizetype length) override;
  void InsertAtCaret(const QString& text) override;

  // The caret (the moving end of a selection) and the selection, in raw characters.
  qsizetype Caret() const;
  qsizetype SelectionStart() const;
  qsizetype SelectionLength() const;
  // Length of the raw text, without converting it.
  qsizetype Length() const;

  // Raw position to widget position and back. A raw position between the CR and the LF of a
  // pair has no place of its own in the widget: it maps to the end of the line.
  int WidgetPosition(qsizetype raw) const;
  qsizetype RawPosition(int widget) const;

 private:
  // Replaces the cursor's selection with raw text, joining a CR left before it or an LF left
  // after it with the new text into one line break, as the raw text reads.
  void Replace(QTextCursor& cursor, const QString& text);

  QPlainTextEdit* edit_;
};

}  // namespace quorva
