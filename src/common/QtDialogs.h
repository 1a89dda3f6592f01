#pragma once

#include "common/Dialogs.h"

class QMessageBox;

namespace quorva {

// Makes a message box wide enough for its longest word (a device path, a network target), up to
// a limit the screen sets, so that its label never breaks one in the middle.
void KeepWordsWhole(QMessageBox& box);

// The dialogs the operator sees: Qt's message box, input box and standard file dialogs, each
// over the window that is active at the moment.
class QtDialogs : public Dialogs {
 public:
  Answer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                     MessageButtons buttons) override;
  void ShowNotice(const QString& title, const QString& text, MessageIcon icon) override;
  std::optional<QString> AskText(const QString& title, const QString& prompt) override;
  std::optional<QString> ChooseFileToOpen(const QString& startFolder) override;
  std::optional<QString> ChooseFileToSave(const QString& startFolder) override;
};

}  // namespace quorva
