#include "common/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

#include "common/WholeMessageBox.h"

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

// The folder a file dialog opens in: a start folder that is no folder (a machine without a
// default one says "Unused") must not turn up as a file name in the dialog.
QString StartDirectory(const QString& startFolder) {
  return QFileInfo(startFolder).isDir() ? startFolder : QString();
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
  WholeMessageBox box(ToQt(icon), title, text, qtButtons, Owner());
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

void QtDialogs::ShowNotice(const QString& title, const QString& text, MessageIcon icon) {
  // Over the modal window, if one is open, so that its OK can be clicked.
  auto* box = new WholeMessageBox(ToQt(icon), title, text, QMessageBox::Ok, Owner());
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

std::optional<QString> QtDialogs::AskText(const QString& title, const QString& prompt) {
  bool ok = false;
  const QString text = QInputDialog::getText(Owner(), title, prompt, QLineEdit::Normal, {}, &ok);
  if (!ok) return std::nullopt;
  return text;
}

std::optional<QString> QtDialogs::ChooseFileToOpen(const QString& startFolder) {
  // A name typed in need not exist yet: the program that reads it says so when it cannot.
  QFileDialog dialog(Owner(), {}, StartDirectory(startFolder));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().constFirst();
  if (path.isEmpty()) return std::nullopt;
  return path;
}

std::optional<QString> QtDialogs::ChooseFileToSave(const QString& startFolder) {
  const QString path = QFileDialog::getSaveFileName(Owner(), {}, StartDirectory(startFolder));
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace quorva
