/*
 * Implements the control interfaces with public members in place of widgets. Logic under test
 * calls the virtual methods, while the test reads or presets the same members directly. Setters
 * store what they are given without range checks and without notifying anyone.
 */
#pragma once

#include <QStringList>

#include "common/Controls.h"

namespace quorva::testing_support {

// Plain in-memory controls for logic tests: they hold what the widgets would show.

class MemoryControl : public Control {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  // Controls start hidden here, so a true value means that someone has shown or preset them.
  bool visible = false;
};

class MemoryLabel : public LabelControl {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  QString Text() const override { return text; }
  void SetText(const QString& t) override {
    text = t;
    // Setting the same text twice adds two entries; with keepsHistory off only the latest text
    // remains.
    if (keepsHistory) history << t;
  }
  bool visible = false;
  QString text;
  bool keepsHistory = true;
  QStringList history;  // every text it was given, in order
};

class MemoryText : public TextControl {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  QString Text() const override { return text; }
  // Caret and selection keep their values, so set them again where a later InsertAtCaret depends
  // on them.
  void SetText(const QString& t) override { text = t; }
  void AppendText(const QString& t) override {
    text += t;
    // Counts calls, not characters: appending an empty string counts too.
    ++appends;
  }
  bool IsReadOnly() const override { return readOnly; }
  void SetReadOnly(bool r) override { readOnly = r; }
  void SetCaret(qsizetype p) override {
    caret = p;
    selectionLength = 0;
  }
  void Select(qsizetype start, qsizetype length) override {
    caret = start;
    selectionLength = length;
  }
  void InsertAtCaret(const QString& t) override {
    // Replaces the selection, or just inserts when its length is 0. With "abcdef", caret 2 and
    // length 3, inserting "XY" gives "abXYf" and moves the caret to 4, behind the new text.
    text.replace(caret, selectionLength, t);
    caret += t.size();
    selectionLength = 0;
  }
  bool visible = false;
  bool readOnly = false;
  QString text;
  qsizetype caret = 0;
  qsizetype selectionLength = 0;
  int appends = 0;
};

class MemoryList : public ListControl {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  int Count() const override { return static_cast<int>(items.size()); }
  // value() returns an empty string for an index outside the list, so asking for item -1 is
  // allowed.
  QString Item(int i) const override { return items.value(i); }
  void Add(const QString& item) override { items << item; }
  void Clear() override {
    items.clear();
    // -1 stands for no current item. Add leaves current alone, so a refilled list has none until
    // SetCurrentIndex is called.
    current = -1;
  }
  int CurrentIndex() const override { return current; }
  void SetCurrentIndex(int i) override { current = i; }
  bool visible = false;
  QStringList items;
  int current = -1;
};

class MemoryToggle : public ToggleControl {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  bool IsDown() const override { return down; }
  void SetDown(bool d) override { down = d; }
  void SetCaption(const QString& c) override { caption = c; }
  QString Caption() const override { return caption; }
  bool visible = false;
  bool down = false;
  QString caption;
};

class MemoryProgress : public ProgressControl {
 public:
  bool IsVisible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  int Minimum() const override { return minimum; }
  void SetMinimum(int m) override { minimum = m; }
  int Maximum() const override { return maximum; }
  void SetMaximum(int m) override { maximum = m; }
  int Value() const override { return value; }
  void SetValue(int v) override { value = v; }
  bool visible = false;
  // The three values are independent: changing minimum or maximum does not pull value into the new
  // range.
  int minimum = 0, maximum = 100, value = 0;
};

}  // namespace quorva::testing_support
