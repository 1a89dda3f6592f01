#pragma once

#include <QString>

namespace quorva {

// The handful of window controls the logic drives, as small interfaces: the widgets implement
// them, and the logic tests run on plain in-memory versions. Where a control stands is the
// widgets' business, never the logic's.

class Control {
 public:
  virtual ~Control() = default;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
};

class LabelControl : public Control {
 public:
  virtual QString Text() const = 0;
  virtual void SetText(const QString& text) = 0;
};

// A text box. Its text is program text: one character per byte, line ends exactly as given.
class TextControl : public LabelControl {
 public:
  virtual void AppendText(const QString& text) = 0;
  virtual bool IsReadOnly() const = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  // Caret at position (0 = before the first character), nothing selected.
  virtual void SetCaret(qsizetype position) = 0;
  virtual void Select(qsizetype start, qsizetype length) = 0;
  // Inserts text at the caret, replacing any selection; the caret follows the inserted text.
  virtual void InsertAtCaret(const QString& text) = 0;
};

class ListControl : public Control {
 public:
  virtual int Count() const = 0;
  virtual QString Item(int index) const = 0;
  virtual void Add(const QString& item) = 0;
  virtual void Clear() = 0;
  // -1 for none.
  virtual int CurrentIndex() const = 0;
  virtual void SetCurrentIndex(int index) = 0;
};

// A check box or a check box drawn as a toggle push button: down means checked.
class ToggleControl : public Control {
 public:
  virtual bool IsDown() const = 0;
  virtual void SetDown(bool down) = 0;
  virtual void SetCaption(const QString& caption) = 0;
  virtual QString Caption() const = 0;
};

class ProgressControl : public Control {
 public:
  virtual int Minimum() const = 0;
  virtual void SetMinimum(int minimum) = 0;
  virtual int Maximum() const = 0;
  virtual void SetMaximum(int maximum) = 0;
  virtual int Value() const = 0;
  virtual void SetValue(int value) = 0;
};

}  // namespace quorva
