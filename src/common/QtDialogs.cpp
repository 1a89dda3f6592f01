#include "common/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace quorva {

namespace {

QMessageBox::Icon ToQt(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Question:
      return QMessageBox::Question;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Error:
      return QMessageBox::Critical;
    case MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QWidget* Owner() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

}  // namespace

Answer QtDialogs::ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                              MessageButtons buttons) {
  const QMessageBox::StandardButtons qtButtons =
      buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
  QMessageBox box(ToQt(icon), title, text, qtButtons, Owner());
  // A title left empty stays empty rather than becoming the program's name.
  if (title.isEmpty()) box.setWindowTitle(QStringLiteral(" "));
  if (buttons == MessageButtons::YesNo) {
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  }
  const int result = box.exec();
  if (buttons == MessageButtons::Ok) return Answer::Ok;
  return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::AskText(const QString& title, const QString& prompt) {
  bool ok = false;
  const QString text = QInputDialog::getText(Owner(), title, prompt, QLineEdit::Normal, {}, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDialogs::ChooseFileToOpen(const QString& startFolder) {
  const QString path = QFileDialog::getOpenFileName(Owner(), {}, startFolder);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtDialogs::ChooseFileToSave(const QString& startFolder) {
  const QString path = QFileDialog::getSaveFileName(Owner(), {}, startFolder);
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace quorva
