/*
 * Builds the controls for sending programs, one numbered set per machine, and moves, sizes and
 * shows them afterwards. The constructor first creates what lives on the pane, then what belongs
 * to the window or the hidden store, so only the former inherit the pane's font. Positions are
 * written in layout units and converted to pixels at the point of use. Creation order settles what
 * covers what on the pane, because several controls share a place. Later calls change only
 * visibility, fonts and geometry, apart from the resize hint, which goes when a file name box
 * first takes focus.
 */
#include "transmit/TransmitPane.h"

#include <QFontDatabase>

#include "common/CaptionFont.h"
#include "common/LayoutUnits.h"
#include "common/PaneLayout.h"
#include "common/PictureBox.h"
#include "common/Pictures.h"

namespace quorva {

namespace {

const QString kResizeHint = QStringLiteral("Click [HERE] to resize");

// The "Waiting for CNC" panel, in layout units. As laid out it stands a little right of and above
// the indicator's place, and serves there as the indicator until a wait for a start signal ends.
constexpr QRect kWaitingLaidOut{4800, 1200, 1815, 495};

// Each form shows the panel down to the controls it needs: the caption and first row of buttons
// over the Send button, the explanation and Cancel over the buffer, or the caption alone.
QRect WaitingPanelPlace(WaitingPanelForm form) {
  // The panel cuts off children outside its rectangle, so size alone picks what is seen. At 1935
  // by 975 the buttons at top 600 show, but Cancel, starting at 2160, does not; at 495 high the
  // whole button row is cut off. Moving a child of the panel means checking these numbers.
  switch (form) {
    case WaitingPanelForm::kStartSignal:
      return {4680, 0, 1935, 975};
    case WaitingPanelForm::kExplained:
      return {1800, 0, 4935, 2535};
    case WaitingPanelForm::kIndicator:
      break;
  }
  return {4680, 1320, 1935, 495};
}

// A plain child widget lets its parent show through, so the fill must be switched on for the white
// Window colour to be painted.
void MakeWhite(QWidget* widget) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, Qt::white);
  widget->setPalette(palette);
}

QFrame* WhitePanel(QWidget* parent, const char* name, QRect units) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameShape(QFrame::Box);
  panel->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  MakeWhite(panel);
  // Hidden explicitly, because Qt shows a child along with its parent unless the child was hidden
  // by a call of its own.
  panel->hide();
  return panel;
}

// A width of 0 leaves the label at its default size and ignores the height as well.
QLabel* PlacedLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                    int width = 0, int height = 0) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(UnitsToPixels(left, top));
  if (width > 0) label->resize(UnitsToPixels(width), UnitsToPixels(height));
  return label;
}

QPushButton* PlacedButton(QWidget* parent, const char* name, const QString& text, QRect units) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  return button;
}

QFont QueueFont(double points) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

// Part programs are columns of addresses and numbers: they read best in a fixed-pitch face.
QFont BufferFont(double points) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(points);
  return font;
}

}  // namespace

TransmitPane::TransmitPane(QWidget* window, QWidget* hiddenStore) : QFrame(window) {
  setObjectName(QStringLiteral("Frame11"));
  setFrameShape(QFrame::NoFrame);
  // Every caption of the pane inherits the caption face; the buffers keep their own.
  setFont(CaptionFont());
  CreatePaneControls();
  CreateWindowControls(window, hiddenStore);
}

void TransmitPane::CreatePaneControls() {
  // Back to front: each later control is drawn over the earlier ones.
  fileNames_[0] = new FileNameBox(this);
  fileNames_[0]->setObjectName(QStringLiteral("txFileName(0)"));
  // Set 0 is the one left showing; the others stay hidden until SetMachineControlsVisible brings
  // them up.
  for (int n = 0; n < kCount; ++n) {
    auto* buffer = new QPlainTextEdit(this);
    buffer->setObjectName(QStringLiteral("txBuffer(%1)").arg(n));
    buffer->setLineWrapMode(QPlainTextEdit::NoWrap);
    buffer->setFont(BufferFont(9.75));
    buffer->move(UnitsToPixels(-10, 300));
    if (n > 0) buffer->hide();
    buffers_.at(n) = buffer;
  }
  buffers_[0]->setReadOnly(true);
  // Counting down leaves box 1 frontmost among the boxes, while box 0, created before the buffers,
  // stays at the very back.
  for (int n = kCount - 1; n >= 1; --n) {
    auto* box = new FileNameBox(this);
    box->setObjectName(QStringLiteral("txFileName(%1)").arg(n));
    box->hide();
    fileNames_.at(n) = box;
  }
  // Runs only once both creation steps above have filled the array, since it uses every box from 0
  // up.
  for (int n = 0; n < kCount; ++n) {
    fileNames_.at(n)->setGeometry(UnitsToPixels(0, 0, 5120, 300));
    connect(fileNames_.at(n), &FileNameBox::focusTaken, this, &TransmitPane::FileNameBoxFocused);
    // The release position arrives in pixels and leaves as whole layout units; the cast drops any
    // fraction.
    connect(fileNames_.at(n), &FileNameBox::released, this,
            [this](int y) { emit paneDragged(static_cast<int>(PixelsToUnits(y))); });
  }
  FileNameBox* hint = fileNames_[0];
  hint->setText(kResizeHint);
  hint->setAlignment(Qt::AlignCenter);
  QPalette hintPalette = hint->palette();
  hintPalette.setColor(QPalette::Text, Qt::red);
  hint->setPalette(hintPalette);

  send_ = PlacedButton(this, "cmdTX", QStringLiteral("Send"), {5100, 0, 1560, 320});
  CreateRepeatPanel();
  CreateWaitingPanel();

  // Stop and Pause together cover the place of Send, 5100 to 6670 against 5100 to 6660. Created
  // after Send and both panels, they are drawn in front of them and stay within reach while a
  // panel lies over that corner.
  stop_ = PlacedButton(this, "cmdStop", QString(), {5950, 0, 720, 320});
  stop_->setIcon(PictureIcon(pictures::kStop, QSize(16, 16)));
  stop_->setToolTip(tr("Stop"));
  stop_->hide();

  pause_ = PlacedButton(this, "chkTXPause", QStringLiteral("Pause"), {5100, 0, 855, 320});
  pause_->setCheckable(true);
  pause_->setFont(CaptionFont(true));
  pause_->hide();
}

void TransmitPane::CreateRepeatPanel() {
  repeat_ = WhitePanel(this, "Frame10", {1440, 0, 3255, 975});
  // Sized, not fitted to their first text: a label that fits itself when first shown keeps that
  // width, and "Start signal from CNC will re-send" follows the shorter "Resetting ..." caption.
  // Each reaches the panel's right edge and the control below it.
  PlacedLabel(repeat_, "Label10", QStringLiteral("Data was sent. Waiting to repeat DNC "), 240, 120,
              3015, 240);
  PlacedLabel(repeat_, "Label11", QString(), 240, 360, 3015, 240);
  // Checkable, so a press stays down as a state that can be read later, until something releases
  // it.
  auto* cancel = PlacedButton(repeat_, "Check1", QStringLiteral("Cancel"), {2160, 600, 735, 255});
  cancel->setCheckable(true);
}

void TransmitPane::CreateWaitingPanel() {
  waiting_ = WhitePanel(this, "Frame9", kWaitingLaidOut);
  auto* picture = new PictureBox(pictures::kWaiting, waiting_);
  picture->setGeometry(UnitsToPixels(80, 150, 240, 240));
  // As far as the panel's right edge at its narrowest, 1815 wide.
  PlacedLabel(waiting_, "Label8", QStringLiteral("Waiting for CNC"), 480, 180, 1335, 255);
  PlacedButton(waiting_, "Command2", QStringLiteral("?"), {120, 600, 255, 255});
  PlacedButton(waiting_, "Command1", QStringLiteral("Don't wait"), {600, 600, 1095, 255});
  PlacedButton(waiting_, "Command3", QStringLiteral("Cancel"), {2160, 600, 975, 255});
  auto* note = PlacedLabel(
      waiting_, "Label9",
      QStringLiteral(
          "Quorva is waiting for a start signal from the CNC because it was configured with "
          "XonXoff flow control with the \"Wait\" option enabled. If you wish to send now without "
          "waiting then click the 'Don't wait' button. If you don't want to use the \"wait\" "
          "option at all in future then change the settings via Setup."),
      120, 960, 4575, 975);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
}

// These widgets are not children of the pane: moving or hiding the pane leaves them alone, and
// fonts have to be set on them here.
void TransmitPane::CreateWindowControls(QWidget* window, QWidget* hiddenStore) {
  for (int n = 0; n < kCount; ++n) {
    auto* queue = new QListWidget(window);
    queue->setObjectName(QStringLiteral("txQueue(%1)").arg(n));
    queue->setFont(QueueFont(9.75));
    queue->move(UnitsToPixels(0, PaneLayout::kQueueTop));
    if (n > 0) queue->hide();
    queues_.at(n) = queue;

    auto* paths = new QListWidget(hiddenStore);
    paths->setObjectName(QStringLiteral("List1(%1)").arg(n));
    paths->hide();
    paths_.at(n) = paths;
  }
  queues_[0]->setEnabled(false);

  progress_ = new QProgressBar(window);
  progress_->setObjectName(QStringLiteral("PBar1"));
  // The bar draws no text of its own because the percentage has a separate field.
  progress_->setTextVisible(false);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  progress_->hide();

  percent_ = new QLineEdit(window);
  percent_->setObjectName(QStringLiteral("txtPCent"));
  percent_->setReadOnly(true);
  percent_->setFocusPolicy(Qt::NoFocus);
  percent_->setAlignment(Qt::AlignCenter);
  percent_->setFont(CaptionFont(true));
  QPalette palette = percent_->palette();
  // A line edit paints its background with Base, not with the Window role used for the white
  // panels.
  palette.setColor(QPalette::Base, Qt::red);
  palette.setColor(QPalette::Text, Qt::white);
  percent_->setPalette(palette);
  percent_->hide();

  preparing_ = WhitePanel(window, "Frame8", {1080, 5520, 2895, 495});
  preparing_->setFont(CaptionFont());
  PlacedLabel(preparing_, "Label7", QStringLiteral("Preparing File: "), 120, 60, 2655, 255);
  auto* bar = new QFrame(preparing_);
  bar->setObjectName(QStringLiteral("Line26"));
  bar->setFrameShape(QFrame::HLine);
  bar->setGeometry(UnitsToPixels(0, 360, 200, 30));
}

// Front first: the notice, then the queues from the highest number down to 0, then the bar and the
// percentage. The path lists are left out, as they sit in the hidden store.
QList<QWidget*> TransmitPane::WindowControlsFrontToBack() const {
  QList<QWidget*> controls{preparing_};
  for (int n = kCount - 1; n >= 0; --n) controls << queues_.at(n);
  controls << progress_ << percent_;
  return controls;
}

// Touches set n alone, so a change of machine takes one call to hide the old set and another to
// show the new. An n outside 0 to kCount - 1 makes at() throw.
void TransmitPane::SetMachineControlsVisible(int n, bool visible) {
  fileNames_.at(n)->setVisible(visible);
  buffers_.at(n)->setVisible(visible);
  queues_.at(n)->setVisible(visible);
  paths_.at(n)->setVisible(visible);
}

void TransmitPane::ApplyFontSize(int points, bool placeholders) {
  // Starting at 1 skips the placeholder set, which then keeps its present size.
  for (int n = placeholders ? 0 : 1; n < kCount; ++n) {
    buffers_.at(n)->setFont(BufferFont(points));
    queues_.at(n)->setFont(QueueFont(points));
  }
}

// Buffers and queues are only resized, as their top left corners were fixed at creation. Hidden
// sets are sized too, so showing another machine needs no new layout.
void TransmitPane::ApplyLayout(const PaneLayout& layout) {
  setGeometry(UnitsToPixels(kLeft, layout.PaneTop(), kWidth, layout.PaneHeight()));
  for (QPlainTextEdit* buffer : buffers_) {
    buffer->resize(UnitsToPixels(6680), UnitsToPixels(layout.BufferHeight()));
  }
  for (QListWidget* queue : queues_) {
    queue->resize(UnitsToPixels(2560), UnitsToPixels(layout.QueueHeight()));
  }
  progress_->setGeometry(UnitsToPixels(0, layout.ProgressTop(), 8655, 255));
  percent_->setGeometry(UnitsToPixels(8640, layout.PercentTop(), 615, 285));
}

// Changes the geometry only; whether the panel is shown is decided separately.
void TransmitPane::SetWaitingPanelForm(WaitingPanelForm form) {
  const QRect units = WaitingPanelPlace(form);
  waiting_->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
}

bool TransmitPane::WaitPanelShown() const {
  // isHidden() reports the panel's own state, whereas isVisible() would also turn false whenever
  // the window itself is not shown. The waiting panel counts in any of its forms, the indicator
  // included.
  return !waiting_->isHidden() || !repeat_->isHidden();
}

// Passes the focus on to Send, so a file name box does not keep the keyboard. The first box to
// take focus, whichever it is, also clears the hint in box 0, and the flag keeps later calls from
// emptying that box again.
void TransmitPane::FileNameBoxFocused() {
  if (hintShown_) {
    hintShown_ = false;
    fileNames_[0]->clear();
  }
  send_->setFocus(Qt::OtherFocusReason);
  // A disabled Send refuses the focus, which would leave it in the box, so it is then cleared
  // outright. With no focus widget the cast gives null and nothing happens.
  if (QWidget* focused = focusWidget(); qobject_cast<FileNameBox*>(focused) != nullptr) {
    focused->clearFocus();
  }
}

}  // namespace quorva
