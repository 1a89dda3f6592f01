#pragma once

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "common/PictureBox.h"
#include "panel/MachineIconArea.h"

namespace quorva {

// The white upper panel: the picture, the machine icons, and the selected machine's name and
// description under a cover while none is selected. It also shows a port that cannot be opened.
class UpperPanel : public QFrame {
  Q_OBJECT

 public:
  explicit UpperPanel(QWidget* parent = nullptr);

  MachineIconArea* IconArea() const { return iconArea_; }
  QLineEdit* NameBox() const { return name_; }
  QPlainTextEdit* DescriptionBox() const { return description_; }
  QFrame* Cover() const { return cover_; }
  QScrollBar* IconScroll() const { return scroll_; }

  void ShowDetails(const QString& name, const QString& description);
  void ShowName(const QString& name);

  void SetBadPortMarker(int machine, bool visible);
  void ShowPortAttention(const QString& text, const QString& details);

 signals:
  // A click on the red port warning or on the port marker: details tell what was tried, why it
  // failed and what to do.
  void portDetailsRequested(const QString& details);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetDescription(const QString& text, const QColor& color, const QString& details);
  void AskForPortDetails();

  PictureBox* picture_ = nullptr;
  MachineIconArea* iconArea_ = nullptr;
  QFrame* details_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QFrame* cover_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  // What the port warning shown now says on a click; empty while none is shown.
  QString portDetails_;
};

}  // namespace quorva
