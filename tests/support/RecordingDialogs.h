#pragma once

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "common/Dialogs.h"

namespace quorva::testing_support {

// Answers every dialog from a script and records what the operator would have been shown.
class RecordingDialogs : public Dialogs {
 public:
  struct Shown {
    QString title;
    QString text;
    MessageIcon icon;
    MessageButtons buttons;
  };

  Answer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                     MessageButtons buttons) override {
    shown.push_back({title, text, icon, buttons});
    if (whileShown) whileShown();
    if (buttons == MessageButtons::Ok) return Answer::Ok;
    if (answers.empty()) return Answer::No;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  void ShowNotice(const QString& title, const QString& text, MessageIcon icon) override {
    notices.push_back({title, text, icon, MessageButtons::Ok});
  }
  std::optional<QString> AskText(const QString& title, const QString& prompt) override {
    shown.push_back({title, prompt, MessageIcon::None, MessageButtons::Ok});
    return Next(texts);
  }
  std::optional<QString> ChooseFileToOpen(const QString& startFolder) override {
    openFolders << startFolder;
    return Next(files);
  }
  std::optional<QString> ChooseFileToSave(const QString& startFolder) override {
    saveFolders << startFolder;
    if (whileShown) whileShown();
    return Next(files);
  }

  std::vector<Shown> shown;
  // Message boxes the program did not wait for.
  std::vector<Shown> notices;
  std::deque<Answer> answers;                // for Yes/No questions; No when none left
  // For input boxes and file dialogs; a null text, or none left, cancels.
  std::deque<QString> texts;
  std::deque<QString> files;
  QStringList openFolders;
  QStringList saveFolders;
  // Runs while a message box or the save dialog is open (the program goes on meanwhile).
  std::function<void()> whileShown;

 private:
  static std::optional<QString> Next(std::deque<QString>& queue) {
    if (queue.empty()) return std::nullopt;
    const QString answer = queue.front();
    queue.pop_front();
    if (answer.isNull()) return std::nullopt;
    return answer;
  }
};

}  // namespace quorva::testing_support
