#pragma once

#include <QString>
#include <optional>

namespace quorva {

enum class MessageIcon { None, Information, Question, Warning, Error };
enum class MessageButtons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

// The title of a message box that has none of its own.
inline const QString kProgramTitle = QStringLiteral("Quorva");

// Every message box, question, input box and file dialog of the program goes through here, so
// that the tests can answer them and see exactly what the operator would have been shown.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box; an empty title shows none. Closing a Yes/No box any other way answers No.
  virtual Answer ShowMessage(const QString& title, const QString& text, MessageIcon icon,
                             MessageButtons buttons) = 0;

  // A message box that does not wait for its OK: the program goes on at once (a note about
  // something that must not hold up a transfer).
  virtual void ShowNotice(const QString& title, const QString& text, MessageIcon icon) = 0;

  // An input box; nothing when cancelled.
  virtual std::optional<QString> AskText(const QString& title, const QString& prompt) = 0;

  // The standard file dialogs, opening in startFolder; nothing when cancelled.
  virtual std::optional<QString> ChooseFileToOpen(const QString& startFolder) = 0;
  virtual std::optional<QString> ChooseFileToSave(const QString& startFolder) = 0;
};

}  // namespace quorva
