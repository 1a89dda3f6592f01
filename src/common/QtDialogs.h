#pragma once

#include "common/Dialogs.h"

namespace quorva {

// The dialogs the operator sees: a message box that shows its text whole (WholeMessageBox), Qt's
// input box and standard file dialogs, each over the window that is active at the moment.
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
