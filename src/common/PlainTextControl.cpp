#include "common/PlainTextControl.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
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

// The line end that ends a line of the widget, kept in the line's user state. A line the operator
// made with Enter has none of its own: that is a CR LF, as a PC editor writes it.
LineEnd EndOf(const QTextBlock& line) {
  switch (line.userState()) {
    case static_cast<int>(LineEnd::Lf):
      return LineEnd::Lf;
    case static_cast<int>(LineEnd::Cr):
      return LineEnd::Cr;
    default:
      return LineEnd::CrLf;
  }
}

void SetEnd(QTextBlock line, LineEnd end) {
  line.setUserState(static_cast<int>(end));
}

// Gives the lines from first on the line ends of the inserted text, and the line after them the
// end that stood after the replaced text.
void MarkEnds(QTextBlock first, const std::vector<LineEnd>& ends, LineEnd after) {
  QTextBlock line = first;
  for (const LineEnd end : ends) {
    if (!line.isValid()) return;
    SetEnd(line, end);
    line = line.next();
  }
  if (line.isValid()) SetEnd(line, after);
}

// A deletion that leaves a lone CR line end right before a lone LF one joins them into one CR LF,
// as the raw text now reads: position is where the deleted text stood.
void JoinSplitPair(QTextDocument* document, int position) {
  const QTextBlock line = document->findBlock(position);
  const QTextBlock before = line.previous();
  if (position != line.position() || line.length() != 1 || !line.next().isValid() ||
      !before.isValid() || EndOf(before) != LineEnd::Cr || EndOf(line) != LineEnd::Lf) {
    return;
  }
  QTextCursor join(document);
  join.setPosition(position - 1);
  join.setPosition(position, QTextCursor::KeepAnchor);
  join.removeSelectedText();
  SetEnd(document->findBlock(position - 1), LineEnd::CrLf);
}

// Replaces the cursor's selection with raw text, joining a CR left before it or an LF left after it
// with the new text, or with each other when nothing is put in its place, into one line break, as
// the raw text reads.
void ReplaceRaw(QTextDocument* document, QTextCursor& cursor, const QString& text) {
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  const QTextBlock startLine = document->findBlock(start);
  const QTextBlock endLine = document->findBlock(end);
  QString raw = text;
  // A CR that ended the line before and an LF that begins the new text are one CR LF.
  const QTextBlock before = startLine.previous();
  if (start == startLine.position() && before.isValid() && EndOf(before) == LineEnd::Cr &&
      raw.startsWith(u'\n')) {
    SetEnd(before, LineEnd::CrLf);
    raw.remove(0, 1);
  }
  // Likewise a CR that ends the new text and an LF that ended the line it goes into.
  LineEnd after = EndOf(endLine);
  const bool atLineEnd = end == endLine.position() + endLine.length() - 1;
  if (atLineEnd && endLine.next().isValid() && after == LineEnd::Lf && raw.endsWith(u'\r')) {
    after = LineEnd::CrLf;
    raw.chop(1);
  }
  const SplitText split = SplitAtLineEnds(raw);
  const WithoutUndo quiet(document);
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  if (split.lines.isEmpty()) {
    cursor.removeSelectedText();
  } else {
    cursor.insertText(split.lines);
  }
  MarkEnds(document->findBlock(start), split.ends, after);
  if (split.lines.isEmpty()) JoinSplitPair(document, start);
}

}  // namespace

PlainTextControl::PlainTextControl(QPlainTextEdit* edit)
    : edit_(edit), readOnly_(edit->isReadOnly()) {
  QObject::connect(edit_->document(), &QTextDocument::contentsChanged, flushContext_.get(),
                   [this] { extraValid_ = false; });
}

bool PlainTextControl::IsVisible() const {
  return !edit_->isHidden();
}

void PlainTextControl::SetVisible(bool visible) {
  edit_->setVisible(visible);
}

QString PlainTextControl::Text() const {
  Flush();
  return listing_ != nullptr ? listing_->Text() : BoxText();
}

QString PlainTextControl::BoxText() const {
  const QTextDocument* document = edit_->document();
  QString text;
  text.reserve(document->characterCount() + document->blockCount());
  for (QTextBlock line = document->begin(); line.isValid(); line = line.next()) {
    text += line.text();
    if (line.next().isValid()) text += LineEndText(EndOf(line));
  }
  return text;
}

void PlainTextControl::SetText(const QString& text) {
  // What was still to be appended goes with the text it was appended to.
  pending_.clear();
  if (readOnly_ && text.size() > kListingCharacters) {
    ShowListing(text);
    return;
  }
  LeaveListing();
  // The widget takes the whole text as one piece; it also starts a fresh undo history.
  const SplitText split = SplitAtLineEnds(text);
  edit_->setPlainText(split.lines);
  MarkEnds(edit_->document()->begin(), split.ends, LineEnd::CrLf);
  extraValid_ = false;
}

void PlainTextControl::AppendText(const QString& text) {
  if (text.isEmpty()) {
    // Nothing to add, but the caret still goes to the end, as after every append; with text
    // still pending, handing that over puts it there.
    if (pending_.isEmpty()) CaretToEnd();
    return;
  }
  pending_ += text;
  if (flushQueued_) return;
  flushQueued_ = true;
  QTimer::singleShot(0, flushContext_.get(), [this] { Flush(); });
}

void PlainTextControl::Flush() const {
  flushQueued_ = false;
  if (pending_.isEmpty()) return;
  QString text;
  text.swap(pending_);
  if (listing_ != nullptr) {
    listing_->Append(text);
    listing_->SetCaret(listing_->Text().size());
    return;
  }
  if (readOnly_ && edit_->document()->characterCount() + text.size() > kListingCharacters) {
    ShowListing(BoxText() + text);
    listing_->SetCaret(listing_->Text().size());
    return;
  }
  const QTextCursor caret = edit_->textCursor();
  const bool caretAtEnd = !caret.hasSelection() && caret.atEnd();
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  ReplaceRaw(edit_->document(), cursor, text);
  extraValid_ = false;
  if (caretAtEnd) {
    // The caret has moved on with the new text: only the view still has to follow.
    QScrollBar* bar = edit_->verticalScrollBar();
    bar->setValue(bar->maximum());
  } else {
    edit_->setTextCursor(cursor);
  }
}

void PlainTextControl::CaretToEnd() {
  if (listing_ != nullptr) return listing_->SetCaret(listing_->Text().size());
  QTextCursor cursor = edit_->textCursor();
  cursor.movePosition(QTextCursor::End);
  edit_->setTextCursor(cursor);
}

void PlainTextControl::ShowListing(const QString& text) const {
  if (listing_ == nullptr) listing_ = std::make_unique<ListingView>(edit_);
  listing_->SetText(text);
  // The box itself holds nothing meanwhile and takes no typing.
  edit_->clear();
  edit_->setReadOnly(true);
  extraValid_ = false;
  listing_->show();
  listing_->raise();
}

void PlainTextControl::LeaveListing() {
  if (listing_ == nullptr) return;
  listing_.reset();
  edit_->setReadOnly(readOnly_);
}

void PlainTextControl::EditableAgain() {
  Flush();
  if (listing_ == nullptr || readOnly_) return;
  const QString text = listing_->Text();
  LeaveListing();
  SetText(text);
}

bool PlainTextControl::IsReadOnly() const {
  return readOnly_;
}

void PlainTextControl::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  // A listing made editable is put back into the box only when something is done with it: a
  // load makes the buffer editable and then empties it at once.
  if (listing_ == nullptr) edit_->setReadOnly(readOnly);
}

void PlainTextControl::SetCaret(qsizetype position) {
  EditableAgain();
  if (listing_ != nullptr) return listing_->SetCaret(position);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(WidgetPosition(position));
  edit_->setTextCursor(cursor);
}

void PlainTextControl::Select(qsizetype start, qsizetype length) {
  EditableAgain();
  if (listing_ != nullptr) return listing_->SetCaret(start);
  QTextCursor cursor = edit_->textCursor();
  cursor.setPosition(WidgetPosition(start));
  cursor.setPosition(WidgetPosition(start + std::max<qsizetype>(length, 0)),
                     QTextCursor::KeepAnchor);
  edit_->setTextCursor(cursor);
}

void PlainTextControl::InsertAtCaret(const QString& text) {
  EditableAgain();
  if (listing_ != nullptr) {
    // Nothing is typed into a listing; the program may still add to it.
    QString changed = listing_->Text();
    changed.insert(listing_->Caret(), text);
    const qsizetype caret = listing_->Caret() + text.size();
    listing_->SetText(changed);
    listing_->SetCaret(caret);
    return;
  }
  QTextCursor cursor = edit_->textCursor();
  ReplaceRaw(edit_->document(), cursor, text);
  extraValid_ = false;
  edit_->setTextCursor(cursor);
}

qsizetype PlainTextControl::Caret() const {
  Flush();
  if (listing_ != nullptr) return listing_->Caret();
  return RawPosition(edit_->textCursor().position());
}

qsizetype PlainTextControl::SelectionStart() const {
  Flush();
  if (listing_ != nullptr) return listing_->Caret();
  return RawPosition(edit_->textCursor().selectionStart());
}

qsizetype PlainTextControl::SelectionLength() const {
  Flush();
  if (listing_ != nullptr) return 0;
  const QTextCursor cursor = edit_->textCursor();
  return RawPosition(cursor.selectionEnd()) - RawPosition(cursor.selectionStart());
}

qsizetype PlainTextControl::Length() const {
  Flush();
  if (listing_ != nullptr) return listing_->Text().size();
  const QTextBlock last = edit_->document()->lastBlock();
  return last.position() + ExtraBefore().back() + last.length() - 1;
}

const std::vector<qsizetype>& PlainTextControl::ExtraBefore() const {
  if (extraValid_) return extraBefore_;
  const QTextDocument* document = edit_->document();
  extraBefore_.assign(static_cast<std::size_t>(document->blockCount()), 0);
  qsizetype extra = 0;
  std::size_t n = 0;
  for (QTextBlock line = document->begin(); line.isValid(); line = line.next(), ++n) {
    extraBefore_[n] = extra;
    if (EndOf(line) == LineEnd::CrLf) ++extra;
  }
  extraValid_ = true;
  return extraBefore_;
}

int PlainTextControl::WidgetPosition(qsizetype raw) const {
  Flush();
  if (listing_ != nullptr) return static_cast<int>(std::clamp<qsizetype>(raw, 0, Length()));
  if (raw <= 0) return 0;
  const QTextDocument* document = edit_->document();
  const std::vector<qsizetype>& extra = ExtraBefore();
  const auto rawStart = [&](int line) {
    return document->findBlockByNumber(line).position() + extra[static_cast<std::size_t>(line)];
  };
  int low = 0;
  int high = document->blockCount() - 1;
  while (low < high) {
    const int middle = (low + high + 1) / 2;
    if (rawStart(middle) <= raw) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  const QTextBlock line = document->findBlockByNumber(low);
  // A position between the CR and the LF of a pair lands at the end of the line.
  const qsizetype offset = std::min<qsizetype>(raw - rawStart(low), line.length() - 1);
  return line.position() + static_cast<int>(offset);
}

qsizetype PlainTextControl::RawPosition(int widget) const {
  Flush();
  if (listing_ != nullptr) return widget;
  const QTextBlock line = edit_->document()->findBlock(widget);
  return widget + ExtraBefore()[static_cast<std::size_t>(std::max(line.blockNumber(), 0))];
}

}  // namespace quorva
