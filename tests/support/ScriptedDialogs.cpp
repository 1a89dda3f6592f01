#include "support/ScriptedDialogs.h"

namespace quorva {

Answer ScriptedDialogs::ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                                    MessageButtons buttons) {
  shown.push_back({QStringLiteral("message"), title, text, icon, buttons});
  if (answers.empty()) return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<QString> ScriptedDialogs::AskText(const QString& title, const QString& prompt) {
  shown.push_back({QStringLiteral("input"), title, prompt, MessageIcon::None, MessageButtons::Ok});
  if (texts.empty()) return std::nullopt;
  auto text = texts.front();
  texts.pop_front();
  return text;
}

std::optional<QString> ScriptedDialogs::ChooseFileToOpen(const QString& startFolder) {
  shown.push_back(
      {QStringLiteral("open"), QString(), startFolder, MessageIcon::None, MessageButtons::Ok});
  if (files.empty()) return std::nullopt;
  auto file = files.front();
  files.pop_front();
  return file;
}

std::optional<QString> ScriptedDialogs::ChooseFileToSave(const QString& startFolder) {
  shown.push_back(
      {QStringLiteral("save"), QString(), startFolder, MessageIcon::None, MessageButtons::Ok});
  if (files.empty()) return std::nullopt;
  auto file = files.front();
  files.pop_front();
  return file;
}

}  // namespace quorva
