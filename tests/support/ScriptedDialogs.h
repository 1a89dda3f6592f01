#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "common/Dialogs.h"

namespace quorva {

// Answers the program's dialogs from a script and records what the operator would have seen.
// With the script empty a message box answers OK (or No) and an input box or file dialog is
// cancelled; so is one answered with a null QString (an empty one is an empty answer).
class ScriptedDialogs : public Dialogs {
 public:
  struct Shown {
    QString kind;  // "message", "notice", "input", "open", "save"
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
  };

  std::deque<Answer> answers;
  std::deque<QString> texts;
  std::deque<QString> files;
  std::vector<Shown> shown;
  // Runs as each message box comes up, while it would be on the screen.
  std::function<void(const Shown&)> onMessage;

  Answer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                     MessageButtons buttons) override;
  void ShowNotice(const QString& title, const QString& text, MessageIcon icon) override;
  std::optional<QString> AskText(const QString& title, const QString& prompt) override;
  std::optional<QString> ChooseFileToOpen(const QString& startFolder) override;
  std::optional<QString> ChooseFileToSave(const QString& startFolder) override;
};

}  // namespace quorva
