#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <memory>
#include <vector>

#include "common/Controls.h"
#include "common/ListingView.h"

namespace quorva {

// A plain text box holding program text. The widget knows one kind of line break, the program
// three (CR LF, lone LF, lone CR): every line end is a line of the widget, and each line keeps
// which of the three ended it, so every byte survives the trip. Positions given to and taken
// from this control count raw characters, where a CR LF is two characters but one break in the
// widget. Changes made through it are not the operator's edits and cannot be undone with Ctrl+Z.
// A read-only text of more than a million characters (the hex listing of a large binary file)
// is shown by a listing view over the box instead: the box would take seconds to lay it out. The
// control goes before its box, as the listing view it owns is a child of the box.
class PlainTextControl : public TextControl {
 public:
  explicit PlainTextControl(QPlainTextEdit* edit);
  PlainTextControl(const PlainTextControl&) = delete;
  PlainTextControl& operator=(const PlainTextControl&) = delete;

  static constexpr qsizetype kListingCharacters = 1'000'000;

  QPlainTextEdit* Widget() const { return edit_; }
  // Whether the text is shown by the listing view.
  bool ShowsListing() const { return listing_ != nullptr; }

  bool IsVisible() const override;
  void SetVisible(bool visible) override;
  QString Text() const override;
  // The caret goes to the start.
  void SetText(const QString& text) override;
  // The caret goes to the end, after the new text, and the view follows it there. The widget
  // takes appended text when window events next run, in one piece however many lines came
  // meanwhile (a receive appends line by line, and laying out every line on its own would be
  // slower than the line); everything read through this control includes it at once.
  void AppendText(const QString& text) override;
  bool IsReadOnly() const override;
  void SetReadOnly(bool readOnly) override;
  void SetCaret(qsizetype position) override;
  void Select(qsizetype start, qsizetype length) override;
  void InsertAtCaret(const QString& text) override;

  // The caret (the moving end of a selection) and the selection, in raw characters.
  qsizetype Caret() const;
  qsizetype SelectionStart() const;
  qsizetype SelectionLength() const;
  // Length of the raw text, without converting it.
  qsizetype Length() const;

  // Raw position to widget position and back. A raw position between the CR and the LF of a
  // pair has no place of its own in the widget: it maps to the end of the line.
  int WidgetPosition(qsizetype raw) const;
  qsizetype RawPosition(int widget) const;

 private:
  // Raw characters before each line of the widget beyond its widget position: one for every
  // CR LF above it. Worked out again after any change.
  const std::vector<qsizetype>& ExtraBefore() const;

  // Hands text appended since the last time to the widget.
  void Flush() const;
  // The caret at the end of the text, nothing selected.
  void CaretToEnd();
  // The text as the box holds it (the listing aside).
  QString BoxText() const;
  // From the box to the listing view and back.
  void ShowListing(const QString& text) const;
  void LeaveListing();
  // A listing that has been made editable goes back into the box before it is edited.
  void EditableAgain();

  QPlainTextEdit* edit_;
  // A child of the box while it is shown. Reading the text hands the box what was appended
  // meanwhile, which can turn a read-only box into a listing.
  mutable std::unique_ptr<ListingView> listing_;
  bool readOnly_ = false;
  mutable QString pending_;
  mutable std::vector<qsizetype> extraBefore_;
  mutable bool extraValid_ = false;
  mutable bool flushQueued_ = false;
  // The owner of the queued hand-over: it goes with the control.
  std::unique_ptr<QObject> flushContext_ = std::make_unique<QObject>();
};

}  // namespace quorva
