/*
 * Dialog calls are recorded in shown, and their replies come from the front of a queue: answers
 * for message boxes, texts for input boxes, files for both file dialogs. A notice is recorded
 * without taking a reply.
 */
#include "support/ScriptedDialogs.h"

namespace quorva {

namespace {

// A null entry is used up too, so it cancels one dialog only.
std::optional<QString> Next(std::deque<QString>& script) {
  if (script.empty()) return std::nullopt;
  const QString answer = script.front();
  script.pop_front();
  if (answer.isNull()) return std::nullopt;
  return answer;
}

}  // namespace

Answer ScriptedDialogs::ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                                    MessageButtons buttons) {
  shown.push_back({QStringLiteral("message"), title, text, icon, buttons});
  // Runs before the answer is taken, so the callback can still queue one for this box.
  if (onMessage) onMessage(shown.back());
  // An Ok box uses up a queued answer as well.
  if (answers.empty()) return buttons == MessageButtons::Ok ? Answer::Ok : Answer::No;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedDialogs::ShowNotice(const QString& title, const QString& text, MessageIcon icon) {
  shown.push_back({QStringLiteral("notice"), title, text, icon, MessageButtons::Ok});
}

std::optional<QString> ScriptedDialogs::AskText(const QString& title, const QString& prompt) {
  shown.push_back({QStringLiteral("input"), title, prompt, MessageIcon::None, MessageButtons::Ok});
  return Next(texts);
}

std::optional<QString> ScriptedDialogs::ChooseFileToOpen(const QString& startFolder) {
  // The start folder is recorded as the text.
  shown.push_back(
      {QStringLiteral("open"), QString(), startFolder, MessageIcon::None, MessageButtons::Ok});
  return Next(files);
}

std::optional<QString> ScriptedDialogs::ChooseFileToSave(const QString& startFolder) {
  shown.push_back(
      {QStringLiteral("save"), QString(), startFolder, MessageIcon::None, MessageButtons::Ok});
  return Next(files);
}

}  // namespace quorva
