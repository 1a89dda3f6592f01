#include "support/WholeText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTextLayout>

namespace quorva::testing_support {

namespace {

QStringList Words(const QString& text) {
  return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// The label's lines as it draws them.
QStringList ShownLines(const QLabel& label) {
  const QString text = label.text();
  if (!label.wordWrap()) return text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  QStringList lines;
  for (const QString& paragraph : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
    QTextLayout layout(paragraph, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(label.contentsRect().width());
      lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
  }
  return lines;
}

}  // namespace

QString WhatIsNotShown(const QMessageBox& box, const QString& text) {
  const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr) return QStringLiteral("the box has no label");
  QStringList problems;
  const QRect inBox(label->mapTo(&box, QPoint(0, 0)), label->size());
  if (!box.rect().contains(inBox)) {
    problems << QStringLiteral("the label (%1 wide at %2) reaches past the box (%3 wide)")
                    .arg(inBox.width())
                    .arg(inBox.x())
                    .arg(box.width());
  }
  if (const QScreen* screen = box.screen();
      screen != nullptr && box.width() > screen->availableGeometry().width()) {
    problems << QStringLiteral("the box (%1 wide) is wider than the screen (%2)")
                    .arg(box.width())
                    .arg(screen->availableGeometry().width());
  }
  // The label's own room for its text: what it asks for, unwrapped, and the height its lines take.
  if (!label->wordWrap() && label->width() < label->sizeHint().width()) {
    problems << QStringLiteral("the label is %1 wide for lines %2 wide")
                    .arg(label->width())
                    .arg(label->sizeHint().width());
  }
  const int needed =
      label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
  if (label->height() < needed) {
    problems << QStringLiteral("the label is %1 high for lines %2 high")
                    .arg(label->height())
                    .arg(needed);
  }
  const QFontMetricsF metrics(label->font());
  const QStringList lines = ShownLines(*label);
  // The last line's glyphs, an underscore's below the font's descent included, lie inside the
  // label: its lines are as high as it asks, centred in it.
  if (!lines.isEmpty() && !label->wordWrap()) {
    const qreal textHeight = label->sizeHint().height();
    const qreal baseline = (label->height() - textHeight) / 2 + textHeight - metrics.descent();
    const qreal bottom = baseline + metrics.tightBoundingRect(lines.last()).bottom();
    if (bottom > label->height()) {
      problems << QStringLiteral("the last line reaches %1 below the label")
                      .arg(bottom - label->height());
    }
  }
  for (const QString& line : lines) {
    // Spaces at a line's end take no room.
    QString drawn = line;
    while (drawn.endsWith(u' ')) drawn.chop(1);
    if (metrics.horizontalAdvance(drawn) > label->contentsRect().width()) {
      problems << QStringLiteral("the line \"%1\" is wider than the label").arg(line);
    }
  }
  // A word broken across two lines shows as two words.
  if (Words(lines.join(u' ')) != Words(text)) {
    problems << QStringLiteral("its words are broken; it reads:\n%1").arg(lines.join(u'\n'));
  }
  return problems.join(u'\n');
}

}  // namespace quorva::testing_support
