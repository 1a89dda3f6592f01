#pragma once

#include <QAbstractScrollArea>
#include <QPlainTextEdit>
#include <QString>
#include <vector>

namespace quorva {

// Shows a very long read-only text (the hex listing of a large binary file) over a text box, in
// its font, drawing only the lines in view: a text box lays out every line it holds, which for
// a million lines takes longer than the operator should wait. It marks the line of its caret and
// keeps that line in view. It covers the whole box and follows it when the box moves, resizes,
// shows or hides; a click on it counts as a click into the box.
class ListingView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ListingView(QPlainTextEdit* edit);

  const QString& Text() const { return text_; }
  void SetText(const QString& text);
  void Append(const QString& text);
  qsizetype Caret() const { return caret_; }
  void SetCaret(qsizetype position);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void IndexFrom(qsizetype position);
  int LineOf(qsizetype position) const;
  void UpdateScrollBars();

  QPlainTextEdit* edit_;
  QString text_;
  std::vector<qsizetype> lineStarts_{0};
  qsizetype caret_ = 0;
  int widestLine_ = 0;
};

}  // namespace quorva
