#include "common/WholeMessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace quorva {

namespace {

int Ceil(qreal width) {
  return static_cast<int>(std::ceil(width));
}

// The text's lines, whatever ends them.
QStringList Lines(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
}

// The word in pieces no wider than width: only for a word wider than the screen.
QStringList Pieces(const QString& word, const QFontMetricsF& metrics, qreal width) {
  QStringList pieces{QString()};
  for (const QChar c : word) {
    if (!pieces.last().isEmpty() && metrics.horizontalAdvance(pieces.last() + c) > width) {
      pieces << QString();
    }
    pieces.last() += c;
  }
  return pieces;
}

// The text wrapped to lines no wider than width, at spaces only; a line's leading spaces are kept.
QString WrapAtSpaces(const QString& text, const QFontMetricsF& metrics, qreal width) {
  QStringList wrapped;
  for (const QString& line : Lines(text)) {
    // A line that fits stays as it is, its runs of spaces (columns) included.
    if (metrics.horizontalAdvance(line) <= width) {
      wrapped << line;
      continue;
    }
    qsizetype indent = 0;
    while (indent < line.size() && line[indent] == u' ') ++indent;
    QString current = line.left(indent);
    bool hasWord = false;
    for (const QString& word : line.mid(indent).split(u' ', Qt::SkipEmptyParts)) {
      for (const QString& piece : Pieces(word, metrics, width)) {
        const QString longer = hasWord ? current + u' ' + piece : current + piece;
        if (hasWord && metrics.horizontalAdvance(longer) > width) {
          wrapped << current;
          current = piece;
        } else {
          current = longer;
        }
        hasWord = true;
      }
    }
    wrapped << current;
  }
  return wrapped.join(u'\n');
}

}  // namespace

bool WholeMessageBox::event(QEvent* event) {
  // Qt's box sizes itself again on every layout request, each time for its own choice of width,
  // which cuts a label wider than it chose; this one settles its own size instead.
  if (event->type() != QEvent::LayoutRequest) return QMessageBox::event(event);
  const bool handled = QDialog::event(event);
  FitText();
  return handled;
}

void WholeMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  FitText();
}

void WholeMessageBox::changeEvent(QEvent* event) {
  QMessageBox::changeEvent(event);
  // A new font or style has Qt's box size itself again.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitText();
}

void WholeMessageBox::FitText() {
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  QLayout* grid = layout();
  if (fitting_ || !isVisible() || label == nullptr || grid == nullptr) return;
  fitting_ = true;
  // The text as it was given, before it was wrapped here.
  if (label->text() != wrapped_) text_ = label->text();

  // Qt's label wraps at every place the rules of line breaking allow, a "/" or a "-" inside a
  // path among them: the text is wrapped here, at spaces only, and the label keeps its lines.
  label->setWordWrap(false);
  const QFontMetricsF metrics(label->font());
  qreal unbroken = 0;
  qreal widestWord = 0;
  for (const QString& line : Lines(text_)) {
    unbroken = std::max(unbroken, metrics.horizontalAdvance(line));
    for (const QString& word : line.split(u' ', Qt::SkipEmptyParts)) {
      widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    }
  }

  // What the box holds beside the text: the label's margins and indent, the icon, the box's
  // margins, as laid out now.
  const int besideText =
      std::max(0, width() - label->width()) +
      std::max(0, label->sizeHint().width() - Ceil(metrics.size(0, label->text()).width()));
  const QScreen* screen = this->screen();
  const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 2 * kWidest;
  const int widestBox = std::min(kWidest, screenWidth * 3 / 4);
  // As Qt's own box does, a text longer than a comfortable line wraps there.
  const int comfortableBox = std::min(screenWidth / 2, 500);
  qreal textWidth = Ceil(unbroken) + besideText <= comfortableBox
                        ? unbroken
                        : std::max<qreal>(comfortableBox - besideText, widestWord);
  textWidth = std::min<qreal>(textWidth, widestBox - besideText);
  // A word wider than that still shows whole while the screen can hold it.
  textWidth = std::max<qreal>(textWidth, std::min<qreal>(widestWord, screenWidth - besideText - 2));

  wrapped_ = WrapAtSpaces(text_, metrics, textWidth);
  if (label->text() != wrapped_) label->setText(wrapped_);
  // A pixel or two for the label's own rounding.
  label->setMinimumWidth(label->sizeHint().width() + 2);
  // An underscore reaches below the font's descent, and on a scaled screen the last line's would
  // be cut away with the label's rounding ("QUORVA COM1"): room for it, below the centred lines.
  qreal deepest = 0;
  for (const QString& line : Lines(wrapped_)) {
    deepest = std::max(deepest, metrics.tightBoundingRect(line).bottom());
  }
  const int below = std::max(0, Ceil(deepest - metrics.descent())) + 1;
  label->setMinimumHeight(label->sizeHint().height() + 2 * below);

  // The title as Qt's box keeps it: whole, where the window manager draws it about this wide.
  const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
  const int titleWidth = std::min(titleMetrics.horizontalAdvance(windowTitle()) + 50, widestBox);

  grid->activate();
  const int boxWidth = std::max(grid->totalMinimumSize().width(), titleWidth);
  setFixedSize(boxWidth, grid->totalMinimumSize().height());
  // What the changes above asked for is done.
  QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
  fitting_ = false;
}

}  // namespace quorva
