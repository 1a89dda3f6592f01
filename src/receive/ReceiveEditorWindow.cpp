/*
 * Builds the modal editor window from widgets at fixed places in layout units, and passes the
 * operator's clicks on as signals without acting on them itself. The constructor makes the
 * widgets, wraps those the editor works with in controls, and ends with Unload, which puts
 * everything into the resting state. ShowModal emits showing, centres the window, runs exec, calls
 * Unload again and then emits closed. The flag shown_ ties the closing paths together: while it is
 * set, the close box only asks through exitRequested, and done clears it when the window really
 * goes. ConnectCommands has to be called before the first showing, or the toolbar and the close
 * box have no effect on the editor.
 */
#include "receive/ReceiveEditorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>

#include "common/CaptionFont.h"
#include "common/LayoutUnits.h"
#include "common/PictureCaption.h"
#include "common/Pictures.h"
#include "common/StayRestored.h"
#include "receive/ReceiveEditor.h"

namespace quorva {

namespace {

// Where the two pictures of the activity band stand when the window is made.
constexpr std::array<int, 2> kBandStart{8520, 0};
// Indexed like band_, so entry 0 belongs to scrlbar(1). The second picture is as wide as the
// window (8535) and starts at 0, filling it; the first starts at 8520, with only 15 units inside
// the right edge.
constexpr std::array<int, 2> kBandWidth{8895, 8535};
// The text area ends at 840 + 6495 = 7335, so the band starts 105 units below it. Its foot at 7440
// + 300 = 7740 lies past the window height of 7590, so the upper 150 units show.
constexpr int kBandTop = 7440;
constexpr int kBandHeight = 300;

// The blanks at the line ends are part of what OverflowText returns, and an empty entry makes an
// empty line.
const QStringList kOverflowLines{
    QStringLiteral("Data arrived too fast and flow control was not able "),
    QStringLiteral("to prevent a buffer over flow from occuring."),
    QString(),
    QStringLiteral("To protect system memory some incoming CNC "),
    QStringLiteral("data may have been discarded and you should "),
    QStringLiteral("check the received data carefully before saving or "),
    QStringLiteral("using it."),
    QString(),
    QStringLiteral("To prevent data/buffer overflow in future you "),
    QStringLiteral("should implement X-On/X-off or RTS/CTS flow "),
    QStringLiteral("control especially when using high data rates."),
};

const QStringList kScanLines{
    QStringLiteral("Some data was discarded to prevent a buffer "),
    QStringLiteral("overflow."),
    QString(),
    QStringLiteral("During port scan it is quite normal for data to be "),
    QStringLiteral("missing/discarded."),
    QString(),
    QStringLiteral("Port scan is successful when readable CNC program "),
    QStringLiteral("code appears in the window. The data in the window "),
    QStringLiteral("is only a sample of received/scanned data allowing "),
    QStringLiteral("you to see what's happening. It doesn't matter if the "),
    QStringLiteral("program is complete or if parts are missing."),
};

// The last line gets its CR LF too: "a", "" and "b" become "a\r\n\r\nb\r\n". An empty list gives
// an empty text.
QString EndEachLine(const QStringList& lines) {
  QString text;
  for (const QString& line : lines) text += line + QStringLiteral("\r\n");
  return text;
}

// Left and top count from the parent's corner, so a widget in the toolbar strip, a note or the
// auto-scan panel takes coordinates within that part, not within the window.
void Place(QWidget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(UnitsToPixels(left, top, width, height));
}

// Changes a copy of the widget's palette and sets it back, so the other roles keep their colours.
// Without a group named, setColor covers the active, inactive and disabled states alike.
void Paint(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

// The captions' face at the size each part of the window was drawn for.
QFont SansFont(double points, bool bold) {
  QFont font = CaptionFont(bold);
  font.setPointSizeF(points);
  return font;
}

// The parent owns the button, as it does the widgets made by the helpers below, so nobody deletes
// the returned pointer.
QPushButton* Button(QWidget* parent, const char* name, const QString& text, int left, int top,
                    int width, int height) {
  auto* button = new QPushButton(text, parent);
  Place(button, name, left, top, width, height);
  // Enter belongs to the text: it must never press a button behind the operator's back.
  button->setAutoDefault(false);
  return button;
}

QLineEdit* Box(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* box = new QLineEdit(parent);
  Place(box, name, left, top, width, height);
  return box;
}

// A box that shows a result and takes no part in the operator's editing.
QLineEdit* ResultBox(QWidget* parent, const char* name, int left, int top, int width, int height) {
  QLineEdit* box = Box(parent, name, left, top, width, height);
  box->setReadOnly(true);
  box->setAlignment(Qt::AlignCenter);
  return box;
}

QPlainTextEdit* NoteText(QWidget* note, const char* name, int left, int top, int width, int height,
                         const QString& text) {
  auto* box = new QPlainTextEdit(note);
  Place(box, name, left, top, width, height);
  box->setReadOnly(true);
  box->setFont(SansFont(7, false));
  // Qt's default margin is 4 pixels; the smaller one leaves more of the narrow box to the text.
  box->document()->setDocumentMargin(2);
  // The lines are as long as the note is wide: should a face set them wider, they wrap.
  box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The wrapper lives for this statement only; the text stays in the box. OverflowNoteText and
  // ScanNoteText read it back through a wrapper of the same kind.
  PlainTextControl(box).SetText(text);
  return box;
}

QFrame* Note(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* note = new QFrame(parent);
  Place(note, name, left, top, width, height);
  note->setFrameShape(QFrame::Panel);
  note->setFrameShadow(QFrame::Raised);
  note->setLineWidth(2);
  // A plain child widget is see-through where it draws nothing; the fill keeps the program text
  // behind from showing between the note's parts.
  note->setAutoFillBackground(true);
  // Hidden explicitly, because a child that is not would appear together with the window.
  note->hide();
  return note;
}

}  // namespace

ReceiveEditorWindow::ReceiveEditorWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("rxedit"));
  setWindowTitle(QStringLiteral("Editor"));
  setModal(true);
  // No layout manager moves the children, so the window keeps the one size their coordinates were
  // made for.
  setFixedSize(UnitsToPixels(kWidth), UnitsToPixels(kHeight));
  new StayRestored(this);

  // Back to front: the notes and the auto-scan panel lie over the text and the picture panel.
  CreateToolbar();
  CreateAddress();
  CreateLeftColumn();
  CreateTextArea();
  CreateBand();
  CreateAutoScanPanel();
  overflowNote_ = CreateOverflowNote();
  scanNote_ = CreateScanNote();

  overflowNoteControl_ = WidgetControl(overflowNote_);
  scanNoteControl_ = WidgetControl(scanNote_);
  // Must stay last: it uses textControl_, the notes, the auto-scan panel and the band pictures,
  // which are null until the Create methods have run.
  Unload();
}

// Unload ends the busy cursor after each showing; this covers a window destroyed while it is still
// set.
ReceiveEditorWindow::~ReceiveEditorWindow() {
  SetBusyCursor(false);
}

void ReceiveEditorWindow::CreateToolbar() {
  auto* strip = new QFrame(this);
  Place(strip, "Picture1", 70, 0, 8450, 375);
  auto* line = new QFrame(this);
  Place(line, "Line1", 0, 375, kWidth, 30);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);

  PictureBox* exit = AddPicture(strip, pictures::kExit, "bar(0)", {60, 60, 240, 240}, QString());
  PictureBox* clear = AddPicture(strip, pictures::kClear, "bar(6)", {840, 50, 270, 270},
                                 QStringLiteral("Clear the window"));
  PictureBox* open = AddPicture(strip, pictures::kOpen, "bar(1)", {1320, 45, 270, 270},
                                QStringLiteral("Open a file for editiing"));
  PictureBox* save = AddPicture(strip, pictures::kSave, "bar(2)", {1800, 45, 270, 270},
                                QStringLiteral("Save the data as a file"));
  PictureBox* enqueue = AddPicture(strip, pictures::kEnqueue, "bar(3)", {8160, 45, 270, 270},
                                   QStringLiteral("Copy to Transmit Buffer"));
  // Kept so that Unload can take the pressed border off each of them.
  pictures_ = {exit, clear, open, save, enqueue};

  auto* exitCaption = new QLabel(QStringLiteral("Exit"), strip);
  Place(exitCaption, "Label5", 360, 90, 600, 255);
  exitCaption->setFont(SansFont(8, false));
  // Every press on a caption is one on its picture, the second of a double-click too.
  new PictureCaption(exit, exitCaption, PictureCaption::SecondPress::kPress);
  auto* enqueueCaption = new QLabel(QStringLiteral("Enqueue"), strip);
  // The caption ends at 7440 + 720 = 8160, just where its picture begins.
  Place(enqueueCaption, "Label2", 7440, 90, 720, 255);
  enqueueCaption->setFont(SansFont(8, false));
  enqueueCaption->setToolTip(QStringLiteral("Copy to Transmit Buffer"));
  new PictureCaption(enqueue, enqueueCaption, PictureCaption::SecondPress::kPress);

  connect(exit, &PictureBox::clicked, this, &ReceiveEditorWindow::exitRequested);
  connect(clear, &PictureBox::clicked, this, &ReceiveEditorWindow::clearRequested);
  connect(open, &PictureBox::clicked, this, &ReceiveEditorWindow::openRequested);
  connect(save, &PictureBox::clicked, this, &ReceiveEditorWindow::saveRequested);
  connect(enqueue, &PictureBox::clicked, this, &ReceiveEditorWindow::enqueueRequested);
}

// The rectangle holds layout units, not pixels; Place converts them. An empty tool tip, as for
// Exit, sets none.
PictureBox* ReceiveEditorWindow::AddPicture(QWidget* strip, const QString& picture,
                                            const char* name, QRect units, const QString& toolTip) {
  auto* box = new PictureBox(picture, strip);
  Place(box, name, units.x(), units.y(), units.width(), units.height());
  if (!toolTip.isEmpty()) box->setToolTip(toolTip);
  // The picture is also the context of both connections, so they end with it and the captured
  // pointer cannot outlive it.
  connect(box, &PictureBox::pressed, box, [box] { box->SetBorder(true); });
  connect(box, &PictureBox::released, box, [box] { box->SetBorder(false); });
  return box;
}

void ReceiveEditorWindow::CreateAddress() {
  address_ = new QLabel(QStringLiteral("Address"), this);
  Place(address_, "Label3", 120, 405, 735, 255);
  address_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fileName_ = Box(this, "txtFName", 960, 420, 7575, 255);
  // The operator cannot type a path here; the text is set through fileNameControl_.
  fileName_->setReadOnly(true);
  fileNameControl_ = LineEditControl(fileName_);
}

void ReceiveEditorWindow::CreateLeftColumn() {
  auto* panel = new PictureBox(pictures::kPanel, this);
  Place(panel, "Image1", 50, 750, 2415, 2175);

  machineName_ = Box(this, "Text2", 240, 3000, 1815, 375);
  machineName_->setReadOnly(true);
  machineName_->setFrame(false);
  machineName_->setFocusPolicy(Qt::NoFocus);
  machineName_->setFont(SansFont(9, true));
  // With the window's own colour behind it, no frame and no focus, the box looks like a plain
  // caption.
  Paint(machineName_, QPalette::Base, palette().color(QPalette::Window));
  machineNameControl_ = LineEditControl(machineName_);

  auto* separator = new QFrame(this);
  Place(separator, "Frame2", 2400, 960, 50, 6255);
  // The frame has no shape set and would draw nothing: the filled background is the visible bar.
  separator->setAutoFillBackground(true);
  Paint(separator, QPalette::Window, QColor(224, 224, 224));
}

void ReceiveEditorWindow::CreateTextArea() {
  text_ = new QPlainTextEdit(this);
  Place(text_, "txtFile", 2520, 840, 5895, 6495);
  // Part programs are columns of addresses and numbers: they read best in a fixed-pitch face,
  // one block to a line.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(9.75);
  text_->setFont(font);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // TextArea and Text both hand out this one control, so it has to exist before either is called.
  textControl_ = std::make_unique<PlainTextControl>(text_);
}

// Only the size is set here. Unload places the pictures through SetBandLeft, so that bandLeft_ and
// the widgets agree from the start.
void ReceiveEditorWindow::CreateBand() {
  for (std::size_t i = 0; i < band_.size(); ++i) {
    auto* picture = new PictureBox(pictures::kBand, this);
    picture->setObjectName(QStringLiteral("scrlbar(%1)").arg(i + 1));
    picture->resize(UnitsToPixels(kBandWidth.at(i)), UnitsToPixels(kBandHeight));
    // The band only shows that data is moving: it must not take clicks meant for the text.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    band_.at(i) = picture;
  }
}

void ReceiveEditorWindow::CreateAutoScanPanel() {
  autoScan_ = new QFrame(this);
  // Ends at 3360 + 3975 = 7335, level with the foot of the text area.
  Place(autoScan_, "frmAutoInf", 120, 3360, 2175, 3975);
  autoScan_->setAutoFillBackground(true);
  // Qt has no colour role for a title bar's text: the highlighted text is its twin, white by
  // default, as the panel should be.
  Paint(autoScan_, QPalette::Window, palette().color(QPalette::HighlightedText));
  autoScanControl_ = WidgetControl(autoScan_);
  // Children without a font of their own inherit this one; the title and the hint set theirs.
  autoScan_->setFont(SansFont(8, false));

  auto* title = new QLabel(QStringLiteral("Auto Scan"), autoScan_);
  Place(title, "Label1", 120, 60, 1935, 480);
  title->setAlignment(Qt::AlignCenter);
  title->setFont(SansFont(15, true));
  Paint(title, QPalette::WindowText, QColor(192, 192, 192));

  auto* hint = new QLabel(QStringLiteral("See [help] for further information on using Auto scan"),
                          autoScan_);
  // Down to the Help button: the hint takes three lines.
  Place(hint, "Label4", 120, 540, 1935, 540);
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setFont(SansFont(7.5, true));
  Paint(hint, QPalette::WindowText, QColor(128, 128, 128));

  QPushButton* help = Button(autoScan_, "cmdHelp", QStringLiteral("Help"), 120, 1080, 1935, 375);
  connect(help, &QPushButton::clicked, this, &ReceiveEditorWindow::helpRequested);

  const auto check = [this](const char* name, const QString& caption, int top) {
    auto* box = new QCheckBox(caption, autoScan_);
    Place(box, name, 120, top, 1935, 255);
    // Only the scan ticks these: the operator's clicks go nowhere.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
  };
  flowDetected_ = ButtonToggleControl(check("chkCTSOK", QStringLiteral("Hardware CTS/RTS"), 1560));
  rateDetected_ = ButtonToggleControl(check("chkSpeedOK", QStringLiteral("Data Rate/Speed"), 1920));
  wordLengthDetected_ =
      ButtonToggleControl(check("chkDBitsOK", QStringLiteral("Word Length"), 2280));
  parityDetected_ = ButtonToggleControl(check("chkParityOK", QStringLiteral("Parity"), 2640));
  // The view offers no control for this box, so its pointer is kept for Unload to clear it
  // directly.
  stopBits_ = check("chkSBitsOK", QStringLiteral("Start/Stop Bits"), 3000);

  // The flow result lies over the stop-bits box, which a scan never ticks.
  QLineEdit* flow = ResultBox(autoScan_, "txtAutoFlow", 120, 3000, 1935, 285);
  flow->setFrame(false);
  flow->setFocusPolicy(Qt::NoFocus);
  // Takes the colour from the panel's palette, so the panel must have been painted before this
  // line.
  Paint(flow, QPalette::Base, autoScan_->palette().color(QPalette::Window));
  flowResult_ = LineEditControl(flow);

  // Made with Box rather than ResultBox, so unlike the setting beside it this field can be edited.
  portNumber_ = Box(autoScan_, "txtAutoPortNo", 120, 3300, 375, 285);
  portNumber_->setAlignment(Qt::AlignCenter);
  scanPortNumber_ = LineEditControl(portNumber_);
  scanSetting_ = LineEditControl(ResultBox(autoScan_, "txtAutoParas", 480, 3300, 1560, 285));

  QPushButton* save =
      Button(autoScan_, "cmdSaveParas", QStringLiteral("Save Parameters"), 120, 3600, 1935, 375);
  connect(save, &QPushButton::clicked, this, &ReceiveEditorWindow::saveParametersRequested);
}

QWidget* ReceiveEditorWindow::CreateOverflowNote() {
  QFrame* note = Note(this, "Frame1", 3600, 1440, 3855, 3375);
  auto* heading = new QLabel(QStringLiteral("Attention !!"), note);
  Place(heading, "Label6", 120, 90, 3615, 330);
  heading->setAlignment(Qt::AlignCenter);
  QFont font = SansFont(11, true);
  font.setUnderline(true);
  heading->setFont(font);
  Paint(heading, QPalette::WindowText, Qt::red);
  overflowText_ = NoteText(note, "Text4", 60, 480, 3735, 2265, OverflowText());
  QPushButton* ok = Button(note, "Command1", QStringLiteral("OK"), 1380, 2850, 1095, 375);
  // OK hides the note alone; the window stays open and the note can be shown again through its
  // control.
  connect(ok, &QPushButton::clicked, note, &QWidget::hide);
  return note;
}

QWidget* ReceiveEditorWindow::CreateScanNote() {
  // Reaches from 3120 down to 6735, while the overflow note ends at 1440 + 3375 = 4815. Where the
  // two overlap this one lies on top, being made later.
  QFrame* note = Note(this, "Frame3", 2880, 3120, 4095, 3615);
  scanText_ = NoteText(note, "Text5", 60, 120, 3975, 2865, ScanText());
  QPushButton* ok = Button(note, "Command2", QStringLiteral("OK"), 1500, 3090, 1095, 375);
  connect(ok, &QPushButton::clicked, note, &QWidget::hide);
  return note;
}

// The lambdas hold a reference to the editor, not a copy. Each call adds a full set of
// connections, so a second call would run each command twice.
void ReceiveEditorWindow::ConnectCommands(ReceiveEditor& editor) {
  connect(this, &ReceiveEditorWindow::showing, this, [&editor] { editor.OnShowing(); });
  connect(this, &ReceiveEditorWindow::closed, this, [&editor] { editor.OnClosed(); });
  connect(this, &ReceiveEditorWindow::exitRequested, this, [&editor] { editor.Exit(); });
  connect(this, &ReceiveEditorWindow::clearRequested, this, [&editor] { editor.Clear(); });
  connect(this, &ReceiveEditorWindow::openRequested, this, [&editor] { editor.Open(); });
  connect(this, &ReceiveEditorWindow::saveRequested, this, [&editor] { editor.Save(); });
  connect(this, &ReceiveEditorWindow::enqueueRequested, this, [&editor] { editor.Enqueue(); });
}

void ReceiveEditorWindow::ShowModal() {
  // Already open: the operator is in it, and a second showing would empty it.
  if (shown_) return;
  shown_ = true;
  // The flag is already set here, so IsShown is true for whatever OnShowing does. The handlers
  // finish before the window appears.
  emit showing();
  Centre();
  // A command run while showing may already have closed it.
  if (shown_) exec();
  // exec also returns when the window is merely hidden, which does not pass through done.
  shown_ = false;
  // Comes before closed, so handlers of that signal find the text and the results already emptied.
  Unload();
  emit closed();
}

// Calls done rather than close(): while the window is shown, close() would end in closeEvent,
// which refuses and only emits exitRequested again.
void ReceiveEditorWindow::Close() {
  done(QDialog::Rejected);
}

// Close and Qt's own reject both come through here. When it runs while showing is still being
// emitted, the cleared flag makes ShowModal skip exec.
void ReceiveEditorWindow::done(int result) {
  // From here on a receive tick still running between two characters sees the window closed.
  shown_ = false;
  QDialog::done(result);
}

// Converted back from whole pixels and cut to an integer, so it may differ slightly from kWidth.
int ReceiveEditorWindow::Width() const {
  return static_cast<int>(PixelsToUnits(width()));
}

void ReceiveEditorWindow::SetAddressEnabled(bool enabled) {
  address_->setEnabled(enabled);
  fileName_->setEnabled(enabled);
  QPalette palette = fileName_->palette();
  const QColor base = enabled ? QColor(Qt::white) : palette.color(QPalette::Button);
  // A disabled box is drawn from the Disabled group and an enabled one from the other two, so the
  // colour goes into all three.
  for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, base);
  }
  fileName_->setPalette(palette);
}

void ReceiveEditorWindow::SetBusyCursor(bool busy) {
  busy_.Set(busy);
}

void ReceiveEditorWindow::SetBandVisible(bool visible) {
  for (PictureBox* picture : band_) picture->setVisible(visible);
}

// Pictures count from 1, the arrays from 0: picture 2 is entry 1. With any number but 1 or 2, at()
// throws. The result is the position last set, not one worked back from pixels.
int ReceiveEditorWindow::BandLeft(int picture) const {
  return bandLeft_.at(picture - 1);
}

void ReceiveEditorWindow::SetBandLeft(int picture, int left) {
  // Kept in layout units: a step of 100 units is not a whole number of pixels.
  bandLeft_.at(picture - 1) = left;
  band_.at(picture - 1)->move(UnitsToPixels(left, kBandTop));
}

QString ReceiveEditorWindow::OverflowNoteText() const {
  return PlainTextControl(overflowText_).Text();
}

QString ReceiveEditorWindow::ScanNoteText() const {
  return PlainTextControl(scanText_).Text();
}

QString ReceiveEditorWindow::OverflowText() {
  return EndEachLine(kOverflowLines);
}

QString ReceiveEditorWindow::ScanText() {
  return EndEachLine(kScanLines);
}

void ReceiveEditorWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog would turn Escape into reject. Accepting the event here also keeps it from
    // travelling on to a parent widget.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void ReceiveEditorWindow::closeEvent(QCloseEvent* event) {
  if (!shown_) {
    QDialog::closeEvent(event);
    return;
  }
  // Refused whatever the editor decides: if the window is to go, the handler of exitRequested
  // closes it through Close, which does not come back here for permission.
  event->ignore();
  emit exitRequested();
}

void ReceiveEditorWindow::Unload() {
  textControl_->SetText(QString());
  fileName_->clear();
  machineName_->clear();
  SetBandVisible(false);
  for (int picture = 1; picture <= 2; ++picture) {
    // Goes through SetBandLeft so that the kept units and the widget change together: picture 1
    // returns to 8520, picture 2 to 0.
    SetBandLeft(picture, kBandStart.at(picture - 1));
  }
  overflowNote_->hide();
  scanNote_->hide();
  autoScan_->hide();
  for (ToggleControl* box : std::initializer_list<ToggleControl*>{
           &flowDetected_, &rateDetected_, &wordLengthDetected_, &parityDetected_}) {
    box->SetDown(false);
  }
  stopBits_->setChecked(false);
  flowResult_.SetText(QString());
  scanPortNumber_.SetText(QStringLiteral("0"));
  scanSetting_.SetText(QString());
  // A picture still pressed when the window closes may not get its release, and would otherwise
  // show its border at the next showing.
  for (PictureBox* picture : pictures_) picture->SetBorder(false);
  // A port scan may have left the address greyed out; the next showing starts with it usable.
  SetAddressEnabled(true);
  SetBusyCursor(false);
}

// Uses the area free of task bars. With 1920 by 1040 pixels free from the origin and a window of
// 800 by 600, the centres are (959, 519) and (399, 299), so it moves to (560, 220). The title bar
// is not counted. With no screen the window stays where it is.
void ReceiveEditorWindow::Centre() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace quorva
