#include "common/PlainTextControl.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "common/LineEnds.h"

namespace quorva {

namespace {

// Program changes are not the operator's edits: Ctrl+Z must not take a received line away.
// Turning the undo stack off for them also spares it a copy of every megabyte received.
class WithoutUndo {
 public:
  explicit WithoutUndo(QTextDocument* document) : document_(document) {
    document_->setUndoRedoEnabled(false);
  }
  ~WithoutUndo() { document_->setUndoRedoEnabled(true); }
  WithoutUndo(const WithoutUndo&) = delete;
  WithoutUndo& operator=(const WithoutUndo&) = delete;

 private:
  QTextDocument* document_;
};

}  // namespace

PlainTextControl::PlainTextControl(QPlainTextEdit* edit) : edit_(edit) {}

bool PlainTextControl::IsVisible() const {
  return !edit_->isHidden();
}

void PlainTextControl::SetVisible(bool visible) {
  edit_->setVisible(visible);
}

QString PlainTextControl::Text() const {
  // toPlainText would turn line separators into LF and no-break spaces into spaces.
  return FromDisplayText(edit_->document()->toRawText());
}

void PlainTextControl::SetText(const QString& text) {
  // The widget takes the whole text as one piece; it also starts a fresh undo history.
  edit_->setPlainText(ToDisplayText(text));
}

void PlainTextControl::AppendText(const QString& text) {
  const QTextCursor caret = edit_->textCursor();
  const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  Replace(cursor, text);
  if (caretAtEnd) {
    // The caret has moved on with the new text: only the view still has to follow. A receive
    // appends line by line, and this costs a fraction of placing the caret anew.
    QScrollBar* bar = edit_->verticalScrollBar();
    bar->setValue(bar->maximum());
  } else {
    edit_->setTextCursor(cursor);
  }
}

bool PlainTextControl::IsReadOnly() const {
  return edit_->isReadOnly();
}

void PlainTextControl::SetReadOnly(bool readOnly) {
  edit_->setReadOnly(readOnly);
}

void PlainTextControl::SetCaret(qsizetype position) {
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(WidgetPosition(position));
  edit_->setTextCursor(cursor);
}

void PlainTextControl::Select(qsizetype start, qsizetype length) {
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(WidgetPosition(start));
  cursor.setPosition(WidgetPosition(start + std::max<qsizetype>(length, 0)),
                     QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
}

void PlainTextControl::InsertAtCaret(const QString& text) {
  QTextCursor cursor = edit_->textCursor();
  Replace(cursor, text);
  edit_->setTextCursor(cursor);
}

qsizetype PlainTextControl::Caret() const {
  return RawPosition(edit_->textCursor().position());
}

qsizetype PlainTextControl::SelectionStart() const {
  return RawPosition(edit_->textCursor().selectionStart());
}

qsizetype PlainTextControl::SelectionLength() const {
  const QTextCursor cursor = edit_->textCursor();
  return RawPosition(cursor.selectionEnd()) - RawPosition(cursor.selectionStart());
}

qsizetype PlainTextControl::Length() const {
  // Every break between two lines of the widget is a CR LF: one character more.
  const QTextDocument* document = edit_->document();
  return document->characterCount() - 1 + document->blockCount() - 1;
}

int PlainTextControl::WidgetPosition(qsizetype raw) const {
  if (raw <= 0) return 0;
  const QTextDocument* document = edit_->document();
  // Line n starts n raw characters after its widget position: one for each break before it.
  int low = 0;
  int high = document->blockCount() - 1;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (document->findBlockByNumber(middle).position() + middle <= raw) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  const QTextBlock line = document->findBlockByNumber(low);
  const qsizetype offset = std::min<qsizetype>(raw - line.position() - low, line.length() - 1);
  return line.position() + static_cast<int>(offset);
}

qsizetype PlainTextControl::RawPosition(int widget) const {
  return widget + edit_->document()->findBlock(widget).blockNumber();
}

void PlainTextControl::Replace(QTextCursor& cursor, const QString& text) {
  const QTextDocument* document = edit_->document();
  int start = cursor.selectionStart();
  int end = cursor.selectionEnd();
  const bool crBefore = start > 0 && document->characterAt(start - 1) == kDisplayedLoneCr;
  const bool lfAfter = document->characterAt(end) == kDisplayedLoneLf;
  const bool joinBefore = crBefore && (text.startsWith(u'\n') || (text.isEmpty() && lfAfter));
  const bool joinAfter = lfAfter && (text.endsWith(u'\r') || (text.isEmpty() && crBefore));

  QString raw;
  raw.reserve(text.size() + 2);
  if (joinBefore) {
    --start;
    raw += u'\r';
  }
  raw += text;
  if (joinAfter) {
    ++end;
    raw += u'\n';
  }
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  const WithoutUndo quiet(edit_->document());
  if (raw.isEmpty()) {
    cursor.removeSelectedText();
  } else {
    cursor.insertText(ToDisplayText(raw));
  }
}

}  // namespace quorva
