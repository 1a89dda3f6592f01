/*
 * Builds the upper panel's widgets once; later calls change their text, colours, position and
 * visibility. ShowDetails and ShowPortAttention both end in SetDescription, which stores the
 * details of a port warning or clears them. A left click on the description or the port marker
 * reaches AskForPortDetails, and that stored text decides whether portDetailsRequested is emitted.
 */
#include "panel/UpperPanel.h"

#include <QEvent>
#include <QMouseEvent>

#include "common/LayoutUnits.h"
#include "common/Pictures.h"

namespace quorva {

namespace {

// Window is the role a plain frame fills with, Base the one text boxes use, so both are set.
// Without autoFillBackground a child widget would let its parent show through.
void MakeWhite(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::Base, Qt::white);
  widget->setPalette(palette);
}

QFrame* BorderlessFrame(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(QFrame::NoFrame);
  return frame;
}

}  // namespace

UpperPanel::UpperPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame1"));
  setFrameShape(QFrame::NoFrame);
  MakeWhite(this);

  // Created back to front: each later child is drawn over the earlier ones.
  picture_ = new PictureBox(pictures::kPanel, this);
  picture_->setObjectName(QStringLiteral("Frame5"));
  picture_->setGeometry(UnitsToPixels(-240, 30, 2655, 2655));

  iconArea_ = new MachineIconArea(this);
  iconArea_->move(UnitsToPixels(2400, 30));

  details_ = BorderlessFrame(this, "Frame4");
  details_->setGeometry(UnitsToPixels(0, 1920, 2340, 1815));
  // The details are for reading only. Disabling them would grey out their text, which must stay
  // black (or red): their boxes take neither the focus nor the mouse instead.
  MakeWhite(details_);

  name_ = new QLineEdit(details_);
  name_->setObjectName(QStringLiteral("txtName"));
  name_->setGeometry(UnitsToPixels(120, 120, 2175, 315));
  name_->setReadOnly(true);
  name_->setFrame(false);
  name_->setFocusPolicy(Qt::NoFocus);
  QFont bold(QStringLiteral("DejaVu Sans"));
  bold.setStyleHint(QFont::SansSerif);
  bold.setPointSizeF(9.75);
  bold.setBold(true);
  name_->setFont(bold);
  MakeWhite(name_);

  description_ = new QPlainTextEdit(details_);
  description_->setObjectName(QStringLiteral("txtDesc"));
  description_->setGeometry(UnitsToPixels(120, 480, 2175, 1335));
  description_->setReadOnly(true);
  description_->setFrameShape(QFrame::NoFrame);
  description_->setFocusPolicy(Qt::NoFocus);
  description_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  description_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  description_->setTextInteractionFlags(Qt::NoTextInteraction);
  description_->document()->setDocumentMargin(0);
  MakeWhite(description_);

  // Created after details_ and larger, so showing it hides them whole: it spans 1800 to 3975 from
  // the top, they span 1920 to 3735.
  cover_ = BorderlessFrame(this, "Frame2");
  cover_->setGeometry(UnitsToPixels(0, 1800, 2415, 2175));
  MakeWhite(cover_);

  // The icon area's top follows this hidden scroll bar's value.
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("VScroll1"));
  scroll_->setRange(-4440, 30);
  scroll_->hide();
  // Connected before the first setValue below. A fresh scroll bar stands at 0, so setting 30 is a
  // change and moves the icon area; lower values shift it up, as far as -4440.
  connect(scroll_, &QScrollBar::valueChanged, this,
          [this](int top) { iconArea_->move(iconArea_->x(), UnitsToPixels(top)); });
  scroll_->setValue(30);

  // Mouse events of a QPlainTextEdit arrive at its viewport, so a filter on the edit itself would
  // miss the clicks.
  description_->viewport()->installEventFilter(this);
  connect(iconArea_->BadPortMarker(), &PictureBox::clicked, this, [this](Qt::MouseButton button) {
    if (button == Qt::LeftButton) AskForPortDetails();
  });
}

bool UpperPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == description_->viewport() && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    AskForPortDetails();
  }
  // The click is only observed: the base class's answer is returned, so the release still goes on
  // to the viewport.
  return QFrame::eventFilter(watched, event);
}

void UpperPanel::AskForPortDetails() {
  if (!portDetails_.isEmpty()) emit portDetailsRequested(portDetails_);
}

void UpperPanel::ShowDetails(const QString& name, const QString& description) {
  name_->setText(name);
  // Empty details also end any port warning: black text, no tip, a plain arrow, and clicks no
  // longer emit.
  SetDescription(description, Qt::black, QString());
}

void UpperPanel::ShowName(const QString& name) {
  name_->setText(name);
}

void UpperPanel::SetDescription(const QString& text, const QColor& color, const QString& details) {
  QPalette palette = description_->palette();
  palette.setColor(QPalette::Text, color);
  description_->setPalette(palette);
  // replace() edits in place, hence the copy of the const text; MachinePanel::Description joins
  // its lines with \r\n, and the box gets plain \n.
  QString shown = text;
  description_->setPlainText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  portDetails_ = details;
  // The warning says where its details are: a pointing hand and a tip over it.
  const QString tip =
      details.isEmpty() ? QString() : QStringLiteral("Click for what was tried and what to do");
  const Qt::CursorShape cursor = details.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
  description_->setToolTip(tip);
  iconArea_->BadPortMarker()->setToolTip(tip);
  description_->viewport()->setCursor(cursor);
  iconArea_->BadPortMarker()->setCursor(cursor);
}

// Placed before it is shown, so the marker does not flash over the icon it last marked.
void UpperPanel::SetBadPortMarker(int machine, bool visible) {
  iconArea_->PlaceBadPortMarker(machine);
  iconArea_->BadPortMarker()->setVisible(visible);
}

void UpperPanel::ShowPortAttention(const QString& text, const QString& details) {
  SetDescription(text, Qt::red, details);
}

}  // namespace quorva
