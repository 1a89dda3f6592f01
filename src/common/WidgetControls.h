#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QWidget>

#include "common/Controls.h"

namespace quorva {

// The control interfaces over plain Qt widgets, so that the logic can drive the windows. Each
// adapter refers to a widget that outlives it (the widget belongs to its window) and holds no
// state of its own. Visibility is the widget's own setting, not whether it can be seen: a note
// set visible in a window that is not shown counts as visible.

class WidgetControl : public Control {
 public:
  explicit WidgetControl(QWidget* widget) : widget_(widget) {}
  QWidget* Widget() const { return widget_; }
  bool IsVisible() const override;
  void SetVisible(bool visible) override;

 private:
  QWidget* widget_;
};

class LabelWidgetControl : public LabelControl {
 public:
  explicit LabelWidgetControl(QLabel* label) : label_(label) {}
  QLabel* Widget() const { return label_; }
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  QString Text() const override;
  void SetText(const QString& text) override;

 private:
  QLabel* label_;
};

// A one-line box: a file's path, a number, a name.
class LineEditControl : public TextControl {
 public:
  explicit LineEditControl(QLineEdit* edit) : edit_(edit) {}
  QLineEdit* Widget() const { return edit_; }
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  QString Text() const override;
  void SetText(const QString& text) override;
  void AppendText(const QString& text) override;
  bool IsReadOnly() const override;
  void SetReadOnly(bool readOnly) override;
  void SetCaret(qsizetype position) override;
  void Select(qsizetype start, qsizetype length) override;
  void InsertAtCaret(const QString& text) override;

 private:
  QLineEdit* edit_;
};

// A check box, or a push button that toggles: checked is down.
class ButtonToggleControl : public ToggleControl {
 public:
  explicit ButtonToggleControl(QAbstractButton* button) : button_(button) {}
  QAbstractButton* Widget() const { return button_; }
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  bool IsDown() const override;
  void SetDown(bool down) override;
  void SetCaption(const QString& caption) override;
  QString Caption() const override;

 private:
  QAbstractButton* button_;
};

// A panel that lies over the controls around it whenever it is shown.
class OverlayWidgetControl : public Control {
 public:
  explicit OverlayWidgetControl(QWidget* widget) : widget_(widget) {}
  QWidget* Widget() const { return widget_; }
  bool IsVisible() const override;
  void SetVisible(bool visible) override;

 private:
  QWidget* widget_;
};

// A button whose caption the logic sets.
class ButtonCaptionControl : public LabelControl {
 public:
  explicit ButtonCaptionControl(QAbstractButton* button) : button_(button) {}
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  QString Text() const override;
  void SetText(const QString& text) override;

 private:
  QAbstractButton* button_;
};

// A list of texts, one selectable. An entry the program selects raises no signal: only the
// operator's own choice does, and the program runs what follows its own selection itself.
class ListWidgetControl : public ListControl {
 public:
  explicit ListWidgetControl(QListWidget* list) : list_(list) {}
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  int Count() const override;
  QString Item(int index) const override;
  void Add(const QString& item) override;
  void Clear() override;
  int CurrentIndex() const override;
  void SetCurrentIndex(int index) override;

 private:
  QListWidget* list_;
};

class ProgressBarControl : public ProgressControl {
 public:
  explicit ProgressBarControl(QProgressBar* bar) : bar_(bar) {}
  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  int Minimum() const override;
  void SetMinimum(int minimum) override;
  int Maximum() const override;
  void SetMaximum(int maximum) override;
  int Value() const override;
  void SetValue(int value) override;

 private:
  QProgressBar* bar_;
};

}  // namespace quorva
