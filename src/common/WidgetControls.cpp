/*
 * Passes each call of the control interfaces on to one Qt widget and reads each answer back from
 * it, so a change the operator makes shows at the next call. Visibility is read with isHidden(),
 * since isVisible() also turns false while a parent is hidden. Most methods are plain forwarding;
 * the line box also limits positions to its text, and the list and the overlay panel add a step of
 * their own.
 */
#include "common/WidgetControls.h"

#include <QSignalBlocker>
#include <algorithm>

namespace quorva {

bool WidgetControl::IsVisible() const {
  return !widget_->isHidden();
}

void WidgetControl::SetVisible(bool visible) {
  widget_->setVisible(visible);
}

bool LabelWidgetControl::IsVisible() const {
  return !label_->isHidden();
}

void LabelWidgetControl::SetVisible(bool visible) {
  label_->setVisible(visible);
}

QString LabelWidgetControl::Text() const {
  return label_->text();
}

void LabelWidgetControl::SetText(const QString& text) {
  label_->setText(text);
}

bool LineEditControl::IsVisible() const {
  return !edit_->isHidden();
}

void LineEditControl::SetVisible(bool visible) {
  edit_->setVisible(visible);
}

QString LineEditControl::Text() const {
  return edit_->text();
}

void LineEditControl::SetText(const QString& text) {
  edit_->setText(text);
}

void LineEditControl::AppendText(const QString& text) {
  // insert() replaces a selection, so the caret first goes to the end with nothing marked; without
  // that, selected text would be lost.
  edit_->end(false);
  edit_->insert(text);
}

bool LineEditControl::IsReadOnly() const {
  return edit_->isReadOnly();
}

void LineEditControl::SetReadOnly(bool readOnly) {
  edit_->setReadOnly(readOnly);
}

void LineEditControl::SetCaret(qsizetype position) {
  // Limited before the cast to int: in a text of 5 characters, 9 becomes 5 and -1 becomes 0.
  edit_->setCursorPosition(static_cast<int>(std::clamp<qsizetype>(position, 0, Text().size())));
}

void LineEditControl::Select(qsizetype start, qsizetype length) {
  const qsizetype size = Text().size();
  const qsizetype from = std::clamp<qsizetype>(start, 0, size);
  // The end counts from the start as given, not as limited: in 10 characters, start -2 with length
  // 5 selects the first 3, and start 8 with length 5 the last 2.
  const qsizetype to = std::clamp<qsizetype>(start + std::max<qsizetype>(length, 0), from, size);
  edit_->setSelection(static_cast<int>(from), static_cast<int>(to - from));
}

void LineEditControl::InsertAtCaret(const QString& text) {
  edit_->insert(text);
}

bool ButtonToggleControl::IsVisible() const {
  return !button_->isHidden();
}

void ButtonToggleControl::SetVisible(bool visible) {
  button_->setVisible(visible);
}

bool ButtonToggleControl::IsDown() const {
  return button_->isChecked();
}

void ButtonToggleControl::SetDown(bool down) {
  button_->setChecked(down);
}

void ButtonToggleControl::SetCaption(const QString& caption) {
  button_->setText(caption);
}

QString ButtonToggleControl::Caption() const {
  return button_->text();
}

bool OverlayWidgetControl::IsVisible() const {
  return !widget_->isHidden();
}

void OverlayWidgetControl::SetVisible(bool visible) {
  widget_->setVisible(visible);
  // Siblings created or raised later would otherwise lie on top.
  if (visible) widget_->raise();
}

bool ButtonCaptionControl::IsVisible() const {
  return !button_->isHidden();
}
void ButtonCaptionControl::SetVisible(bool visible) {
  button_->setVisible(visible);
}
QString ButtonCaptionControl::Text() const {
  return button_->text();
}
void ButtonCaptionControl::SetText(const QString& text) {
  button_->setText(text);
}

bool ListWidgetControl::IsVisible() const {
  return !list_->isHidden();
}
void ListWidgetControl::SetVisible(bool visible) {
  list_->setVisible(visible);
}
int ListWidgetControl::Count() const {
  return list_->count();
}

QString ListWidgetControl::Item(int index) const {
  // item() gives null for an index outside the list, which reads as an empty text.
  const QListWidgetItem* item = list_->item(index);
  return item != nullptr ? item->text() : QString();
}

void ListWidgetControl::Add(const QString& item) {
  list_->addItem(item);
}
void ListWidgetControl::Clear() {
  list_->clear();
}
int ListWidgetControl::CurrentIndex() const {
  return list_->currentRow();
}
void ListWidgetControl::SetCurrentIndex(int index) {
  // Holds back only the list's own signals, until the method returns; the selection model is
  // another object, so the view still follows. An index of -1 leaves no current row.
  const QSignalBlocker quiet(list_);
  list_->setCurrentRow(index);
}

bool ProgressBarControl::IsVisible() const {
  return !bar_->isHidden();
}
void ProgressBarControl::SetVisible(bool visible) {
  bar_->setVisible(visible);
}
int ProgressBarControl::Minimum() const {
  return bar_->minimum();
}
void ProgressBarControl::SetMinimum(int minimum) {
  bar_->setMinimum(minimum);
}
int ProgressBarControl::Maximum() const {
  return bar_->maximum();
}
void ProgressBarControl::SetMaximum(int maximum) {
  bar_->setMaximum(maximum);
}
int ProgressBarControl::Value() const {
  return bar_->value();
}
// Unless both ends are 0, Qt ignores a value outside the range, so the range must be set first.
void ProgressBarControl::SetValue(int value) {
  bar_->setValue(value);
}

}  // namespace quorva
