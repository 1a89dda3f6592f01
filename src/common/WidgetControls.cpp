#include "common/WidgetControls.h"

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
  edit_->setCursorPosition(static_cast<int>(std::clamp<qsizetype>(position, 0, Text().size())));
}

void LineEditControl::Select(qsizetype start, qsizetype length) {
  const qsizetype size = Text().size();
  const qsizetype from = std::clamp<qsizetype>(start, 0, size);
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

}  // namespace quorva
