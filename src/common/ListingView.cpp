/*
 * Draws a long text from an index of line starts, so a repaint touches only the rows in view.
 * SetText and Append store the text and let IndexFrom extend lineStarts_ and widestLine_, from
 * which UpdateScrollBars sets the ranges. paintEvent reads the vertical bar's value as the first
 * line to draw. Append leaves the caret where it was, so a caller that wants the new end in view
 * calls SetCaret afterwards.
 */
#include "common/ListingView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace quorva {

namespace {
constexpr int kMargin = 4;
}  // namespace

// As a child of edit the view moves, shows and hides with it; only size and font need the event
// filter. It starts hidden, so its owner has to show it.
ListingView::ListingView(QPlainTextEdit* edit) : QAbstractScrollArea(edit), edit_(edit) {
  setObjectName(edit->objectName() + QStringLiteral("Listing"));
  setFont(edit->font());
  setFrameShape(QFrame::NoFrame);
  setGeometry(edit->rect());
  // The text box lies underneath, so the view has to paint an opaque background of its own.
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  edit->installEventFilter(this);
  hide();
}

bool ListingView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    if (event->type() == QEvent::Resize) setGeometry(edit_->rect());
    if (event->type() == QEvent::FontChange) {
      setFont(edit_->font());
      UpdateScrollBars();
    }
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

void ListingView::SetText(const QString& text) {
  text_ = text;
  lineStarts_.assign(1, 0);
  widestLine_ = 0;
  caret_ = 0;
  IndexFrom(0);
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void ListingView::Append(const QString& text) {
  const qsizetype from = text_.size();
  text_ += text;
  IndexFrom(from);
  viewport()->update();
}

void ListingView::IndexFrom(qsizetype position) {
  // The text is in a fixed-pitch face: a line is as wide as its columns, tabs every eight.
  const int column = QFontMetrics(font()).horizontalAdvance(u' ');
  int columns = 0;
  // The scan begins at the start of the last known line, not at position: appended text may
  // continue that line, and its width and tab stops count from its first column.
  for (qsizetype i = lineStarts_.back(); i < text_.size(); ++i) {
    const QChar c = text_[i];
    if (c == u'\n') {
      if (i >= position) lineStarts_.push_back(i + 1);
      columns = 0;
    } else {
      // A tab moves on to the next multiple of eight: from column 3 to 8, from column 8 to 16.
      columns = c == u'\t' ? (columns / 8 + 1) * 8 : columns + 1;
      widestLine_ = std::max(widestLine_, columns * column);
    }
  }
  UpdateScrollBars();
}

int ListingView::LineOf(qsizetype position) const {
  const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), position);
  return static_cast<int>(std::distance(lineStarts_.begin(), after)) - 1;
}

void ListingView::SetCaret(qsizetype position) {
  caret_ = std::clamp<qsizetype>(position, 0, text_.size());
  const int line = LineOf(caret_);
  const int shown = std::max(1, viewport()->height() / fontMetrics().lineSpacing());
  QScrollBar* bar = verticalScrollBar();
  if (line < bar->value() || line >= bar->value() + shown) bar->setValue(line - shown / 2);
  viewport()->update();
}

// The vertical bar counts lines and the horizontal one pixels: 100 lines with 20 shown give a
// vertical maximum of 80.
void ListingView::UpdateScrollBars() {
  const int lineHeight = fontMetrics().lineSpacing();
  const int shown = std::max(1, viewport()->height() / lineHeight);
  const int lines = static_cast<int>(lineStarts_.size());
  verticalScrollBar()->setRange(0, std::max(0, lines - shown));
  verticalScrollBar()->setPageStep(shown);
  horizontalScrollBar()->setRange(0, std::max(0, widestLine_ + 2 * kMargin - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void ListingView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void ListingView::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const int lineHeight = fontMetrics().lineSpacing();
  const int first = verticalScrollBar()->value();
  // One row more than fits whole, for the line cut off at the bottom edge.
  const int shown = viewport()->height() / lineHeight + 1;
  const int caretLine = LineOf(caret_);
  const int left = kMargin - horizontalScrollBar()->value();
  for (int n = 0; n < shown; ++n) {
    const int line = first + n;
    if (line >= static_cast<int>(lineStarts_.size())) break;
    const qsizetype start = lineStarts_[static_cast<std::size_t>(line)];
    const qsizetype end = line + 1 < static_cast<int>(lineStarts_.size())
                              ? lineStarts_[static_cast<std::size_t>(line + 1)] - 1
                              : text_.size();
    QString text = text_.mid(start, end - start);
    // The index breaks at LF alone, so the CR of a CR LF is still at the end of the slice.
    if (text.endsWith(u'\r')) text.chop(1);
    const QRect row(0, n * lineHeight, viewport()->width(), lineHeight);
    if (line == caretLine) painter.fillRect(row, palette().alternateBase());
    painter.drawText(row.adjusted(left, 0, 0, 0),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs, text);
  }
}

void ListingView::mousePressEvent(QMouseEvent* event) {
  // The box underneath answers clicks (a read-only buffer explains itself).
  QMouseEvent copy(event->type(), edit_->viewport()->mapFromGlobal(event->globalPosition()),
                   event->globalPosition(), event->button(), event->buttons(), event->modifiers());
  // sendEvent delivers before it returns, so the copy can live on the stack.
  QApplication::sendEvent(edit_->viewport(), &copy);
  event->accept();
}

}  // namespace quorva
