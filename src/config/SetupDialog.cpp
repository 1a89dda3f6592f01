/*
 * Builds the port setup window in code and moves its values between the controls and a form
 * object, which decides whether they can be stored. The constructor creates all controls and then
 * fills them from the form; a save reads them back, has the form store them, writes the settings
 * file and plays a short button effect. That effect lets window events through, so a flag keeps a
 * second save out and holds back a close until the save is done. The data folder is the one value
 * kept outside a control: it lives in folder_, which browsing in the folder panel changes.
 */
#include "config/SetupDialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>

#include "common/Clock.h"
#include "common/LayoutUnits.h"
#include "common/TextNumbers.h"
#include "config/InfoWindow.h"
#include "config/KeyRules.h"

namespace quorva {

namespace {

// These sizes, and the positions given to the helpers below, are in layout units; UnitsToPixels
// turns them into pixels.
constexpr int kWidth = 5610;
constexpr int kHeight = 7290;
// The surface the controls are laid out on reaches beyond the window's width.
constexpr int kSurfaceWidth = 11760;
constexpr int kComboHeight = 315;
// Shared by the Save button and the green box, so both start at the same corner with the same
// width. The button is 375 high and the box 285, so at full width the button hides it completely.
constexpr int kSaveLeft = 600;
constexpr int kSaveTop = 5760;
constexpr int kSaveWidth = 2415;

const QString kPullmaxNote = QStringLiteral(
    "The Pullmax setting relates to a particular make model of cnc machine/control called "
    "'Pullmax'. This setting is unlikely to work correctly with any other make/model of CNC "
    "machine");

const QString kNewFolderPrompt = QStringLiteral(
    "A new INPUT directory/Folder will be created\r\nin the currently open parent "
    "directory\r\n\r\n Enter a name for the new folder.");

QLabel* Caption(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  // The label is only moved, never sized: Qt gives it the size its text needs when it is first
  // shown.
  label->move(UnitsToPixels(left, top));
  return label;
}

// The form works with the index of the chosen entry and not its text, so the order of entries
// carries meaning.
QComboBox* List(QWidget* parent, const char* name, const QStringList& entries, int left, int top,
                int width) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->addItems(entries);
  combo->setGeometry(UnitsToPixels(left, top, width, kComboHeight));
  return combo;
}

QGroupBox* Group(QWidget* parent, const QString& title, int left, int top, int width, int height) {
  auto* group = new QGroupBox(title, parent);
  group->setGeometry(UnitsToPixels(left, top, width, height));
  return group;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text, int left, int top,
                    int width, int height) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(UnitsToPixels(left, top, width, height));
  // Push buttons in a QDialog are auto-default; without this, Enter in a text box would press one
  // of them.
  button->setAutoDefault(false);
  return button;
}

KeyFilterEdit* Box(QWidget* parent, const char* name, KeyFilterEdit::KeyRule rule, int left,
                   int top, int width) {
  auto* box = new KeyFilterEdit(parent);
  box->setObjectName(QString::fromLatin1(name));
  box->SetKeyRule(std::move(rule));
  box->setGeometry(UnitsToPixels(left, top, width, 285));
  return box;
}

// The port line as it shows: on one line where it fits, else on two broken at a space where both
// fit: before a bracket where one allows (a network target then keeps its host and port on the
// first line, and what it is stays together on the second), else as late as may be. What is
// longer still, a long device path, is cut in the middle and shown whole over it.
QString PortStatusLines(const QString& status, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(status) <= width) return status;
  // Splits at the given space, which itself is dropped, and returns an empty string when either
  // half is too wide.
  const auto breakAt = [&](qsizetype space) {
    const QString first = status.left(space);
    const QString second = status.mid(space + 1);
    return metrics.horizontalAdvance(first) <= width && metrics.horizontalAdvance(second) <= width
               ? first + u'\n' + second
               : QString();
  };
  // The first pass tries only spaces before a bracket, the second any space, both from the end
  // backwards. "COM5 is host:4001 (network)" breaks at index 17 into "COM5 is host:4001" and
  // "(network)". Stopping at index 0 matters: searching on from -1 would mean the last character
  // again, and the loop would not end.
  for (const QString& before : {QStringLiteral(" ("), QStringLiteral(" ")}) {
    for (qsizetype space = status.lastIndexOf(before); space > 0;
         space = status.lastIndexOf(before, space - 1)) {
      const QString lines = breakAt(space);
      if (!lines.isEmpty()) return lines;
    }
  }
  return metrics.elidedText(status, Qt::ElideMiddle, width);
}

}  // namespace

// The form is built from s_ and not from services, which has been moved from by then; s_ must
// therefore stay declared before form_ in the class.
SetupDialog::SetupDialog(Services services, bool adding, int machine, QWidget* parent)
    : QDialog(parent),
      s_(std::move(services)),
      form_(s_.machines, adding, machine, s_.programFolder) {
  setObjectName(QStringLiteral("frmSetup"));
  setWindowTitle(QStringLiteral("Port Setup."));
  resize(UnitsToPixels(kWidth), UnitsToPixels(kHeight));

  // Must come first: the surface is placed below the height of the menu bar, and WriteControls
  // looks up the font size entries made here.
  CreateMenus();
  auto* surface = new QWidget(this);
  surface->setGeometry(0, menuBar_->sizeHint().height(), UnitsToPixels(kSurfaceWidth),
                       UnitsToPixels(kHeight));
  // Back to front where controls overlap: the green box lies behind the Save button.
  CreateButtons(surface);
  // Has to run before CreatePortStatus, which connects to port_ and reads its current index.
  CreateTopRow(surface);
  CreatePortFrame(surface);
  CreateTransmitFrame(surface);
  CreateReceiveFrame(surface);
  CreatePortStatus(surface);
  CreateHiddenControls(surface);
  CreateFolderPanel(surface);

  // Needs every control to exist. Setting the port here also updates the status line through the
  // signal connected in CreatePortStatus.
  WriteControls();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    // Near the left edge of the usable screen and centred from top to bottom; height() is already
    // the value set by resize above.
    move(available.left() + UnitsToPixels(100), available.center().y() - height() / 2);
  }
}

void SetupDialog::CreateMenus() {
  menuBar_ = new QMenuBar(this);
  QMenu* file = menuBar_->addMenu(QStringLiteral("&File"));
  QMenu* sizes = file->addMenu(QStringLiteral("&Font Size"));
  fontSizes_ = new QActionGroup(this);
  // At most one size is checked at a time. None is checked until WriteControls finds the entry for
  // the form's size.
  fontSizes_->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (int points : SetupForm::kFontSizes) {
    QAction* entry = sizes->addAction(QString::number(points));
    entry->setObjectName(QStringLiteral("pfontsize(%1)").arg(points));
    entry->setCheckable(true);
    // The size is kept as a number, so FontSizeEntry and ReadControls need not take it from the
    // caption.
    entry->setData(points);
    fontSizes_->addAction(entry);
  }
  QAction* close = file->addAction(QStringLiteral("&Close"));
  connect(close, &QAction::triggered, this, &SetupDialog::reject);

  QMenu* help = menuBar_->addMenu(QStringLiteral("&Help"));
  const std::pair<const char*, Explanation> entries[] = {
      {"NCName", Explanation::MachineName},     {"FlowControl", Explanation::FlowControl},
      {"BlockkDelay", Explanation::BlockDelay}, {"BlockEnd", Explanation::BlockEnd},
      {"BlockSpace", Explanation::BlockSpace},  {"Force CR/LF", Explanation::ForceCrLf},
  };
  for (const auto& [caption, which] : entries) {
    QAction* entry = help->addAction(QString::fromLatin1(caption));
    // The init-capture copies the value: a structured binding cannot be captured by its plain name
    // in C++17, and a reference would dangle once the loop has ended.
    connect(entry, &QAction::triggered, this, [this, which = which] { ShowExplanation(which); });
  }
  menuBar_->setGeometry(0, 0, UnitsToPixels(kSurfaceWidth), menuBar_->sizeHint().height());
}

void SetupDialog::CreateTopRow(QWidget* surface) {
  Caption(surface, QStringLiteral("NC Name"), 360, 360);
  name_ = Box(surface, "txtName", MachineNameKey, 360, 600, 1335);
  Caption(surface, QStringLiteral("Mode"), 2160, 360);
  mode_ = List(surface, "cboNCMode", SetupForm::kModes, 2160, 600, 1455);
  // The activated signal comes only from a choice by the operator, not from setCurrentIndex, so
  // the note does not appear when WriteControls shows a machine already set to PULLMAX.
  connect(mode_, &QComboBox::activated, this, [this](int index) {
    if (SetupForm::kModes.value(index) != u"PULLMAX") return;
    s_.dialogs.ShowMessage(QString(), kPullmaxNote, MessageIcon::Information, MessageButtons::Ok);
  });
  Caption(surface, QStringLiteral("Com Port"), 3840, 360);
  port_ = List(surface, "Combo2", SetupForm::kPorts, 3840, 600, 1095);
}

void SetupDialog::CreatePortFrame(QWidget* surface) {
  QGroupBox* frame =
      Group(surface, QStringLiteral("Communication Port Settings"), 240, 1080, 4935, 1695);
  // Positions inside a frame count from the frame's own corner, not from that of the surface.
  Caption(frame, QStringLiteral("Data Rate"), 240, 300);
  rate_ = List(frame, "Combo1", SetupForm::kRates, 240, 540, 1215);
  Caption(frame, QStringLiteral("FlowControl"), 1680, 300);
  flow_ = List(frame, "cboFlow", SetupForm::kFlows, 1680, 540, 2655);
  ExplainButton(frame, "ExplainFlowControl", 4440, 570, Explanation::FlowControl);
  Caption(frame, QStringLiteral("Data Bits"), 240, 960);
  dataBits_ = List(frame, "Combo4", SetupForm::kDataBits, 240, 1200, 975);
  Caption(frame, QStringLiteral("Stop Bits"), 1680, 960);
  stopBits_ = List(frame, "Combo3", SetupForm::kStopBits, 1680, 1200, 975);
  Caption(frame, QStringLiteral("Parity"), 3120, 960);
  parity_ = List(frame, "Combo5", SetupForm::kParities, 3120, 1200, 1215);
}

void SetupDialog::CreateTransmitFrame(QWidget* surface) {
  QGroupBox* frame =
      Group(surface, QStringLiteral("Additional Transmit Options"), 240, 2880, 4935, 1455);
  Caption(frame, QStringLiteral("Block End"), 240, 300);
  blockEnd_ = List(frame, "cboEOB", SetupForm::kBlockEnds, 240, 540, 1455);
  ExplainButton(frame, "ExplainBlockEnd", 1800, 570, Explanation::BlockEnd);
  Caption(frame, QStringLiteral("Block Delay"), 2640, 300);
  blockDelay_ = List(frame, "cboBlkTic", SetupForm::kBlockDelays, 2640, 540, 1215);
  ExplainButton(frame, "ExplainBlockDelay", 3960, 570, Explanation::BlockDelay);
  blockSpace_ = new QCheckBox(QStringLiteral("Block Space"), frame);
  blockSpace_->setObjectName(QStringLiteral("chkBlkNull"));
  blockSpace_->setGeometry(UnitsToPixels(240, 1000, 1455, 285));
  ExplainButton(frame, "ExplainBlockSpace", 1800, 1015, Explanation::BlockSpace);
}

void SetupDialog::CreateReceiveFrame(QWidget* surface) {
  QGroupBox* frame =
      Group(surface, QStringLiteral("Additional Receive Options"), 240, 4440, 4935, 975);
  forceCrLf_ = new QCheckBox(QStringLiteral("Force CR/LF"), frame);
  forceCrLf_->setObjectName(QStringLiteral("Check3"));
  forceCrLf_->setGeometry(UnitsToPixels(240, 420, 1935, 285));
  // The file name extension travels through a save but is never offered.
  extension_ = Box(frame, "Text3", ExtensionKey, 2640, 420, 735);
  extension_->hide();
}

void SetupDialog::CreateButtons(QWidget* surface) {
  auto* green = new QLineEdit(surface);
  green->setObjectName(QStringLiteral("SaveBackground"));
  green->setGeometry(UnitsToPixels(kSaveLeft, kSaveTop, kSaveWidth, 285));
  green->setReadOnly(true);
  // A line edit takes the keyboard focus by default; this keeps the coloured box out of the Tab
  // order.
  green->setFocusPolicy(Qt::NoFocus);
  green->setFrame(false);
  QPalette palette = green->palette();
  palette.setColor(QPalette::Base, QColor(0, 192, 0));
  green->setPalette(palette);

  save_ = Button(surface, "Save", QStringLiteral("Save"), kSaveLeft, kSaveTop, kSaveWidth, 375);
  connect(save_, &QPushButton::clicked, this, &SetupDialog::Save);
  QPushButton* quit = Button(surface, "Quit", QStringLiteral("Quit"), 3480, kSaveTop, 1335, 375);
  connect(quit, &QPushButton::clicked, this, &SetupDialog::reject);
}

void SetupDialog::CreatePortStatus(QWidget* surface) {
  // Below the buttons, where nothing else lies: what the chosen COM number is on this computer.
  portStatus_ = new QLabel(surface);
  portStatus_->setObjectName(QStringLiteral("lblPortStatus"));
  // Room for two lines, in the free space under the buttons.
  portStatus_->setGeometry(UnitsToPixels(240, 6300, 4935, 570));
  portStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  portStatus_->setTextFormat(Qt::PlainText);
  // Without a describePort the label stays empty and nothing is connected.
  if (!s_.describePort) return;
  // The list starts at COM1, so index 2 reads "COM3 is ...". The text is broken to the label's
  // width, which is why the geometry is set before this runs.
  const auto show = [this](int index) {
    const QString status = QStringLiteral("COM%1 is %2").arg(index + 1).arg(s_.describePort(index));
    portStatus_->setText(PortStatusLines(status, portStatus_->fontMetrics(), portStatus_->width()));
    portStatus_->setToolTip(status);
  };
  connect(port_, &QComboBox::currentIndexChanged, this, show);
  // The signal comes only when the index changes. If WriteControls later sets the index that is
  // already current, this call is what filled the label.
  show(port_->currentIndex());
}

// These controls start at 6360 units, past the window's width of 5610, so they lie out of sight at
// its normal size. The prefix still passes through WriteControls and ReadControls, so a save
// carries it along.
void SetupDialog::CreateHiddenControls(QWidget* surface) {
  Caption(surface, QStringLiteral("Prefix"), 6360, 150);
  prefix_ = Box(surface, "Text5", PrefixKey, 6960, 120, 375);
  QPushButton* select = Button(surface, "SelectDataFolder", QStringLiteral("Select Data Folder"),
                               9480, kSaveTop, 1935, 375);
  connect(select, &QPushButton::clicked, this, [this] {
    // Lists the folder afresh each time the panel opens, so folders made or removed meanwhile show
    // correctly.
    ShowFolder(folder_);
    folderPanel_->show();
    folderPanel_->raise();
  });
}

void SetupDialog::CreateFolderPanel(QWidget* surface) {
  auto* panel = Group(surface, QStringLiteral("Machine Data Folder"), 240, 240, 4935, 5895);
  panel->setObjectName(QStringLiteral("Frame1"));
  // The panel lies over the port, transmit and receive frames; without a background of its own
  // they would show through.
  panel->setAutoFillBackground(true);
  folderPanel_ = panel;
  drives_ = List(panel, "Drive1", {}, 240, 360, 4455);
  for (const QFileInfo& drive : QDir::drives()) drives_->addItem(drive.absolutePath());
  // The activated signal also comes when the current entry is picked again, so choosing the same
  // drive once more goes back to its root.
  connect(drives_, &QComboBox::activated, this,
          [this](int index) { ChangeDrive(drives_->itemText(index)); });
  folderLabel_ = new QLabel(panel);
  folderLabel_->setGeometry(UnitsToPixels(240, 780, 4455, 255));
  folders_ = new QListWidget(panel);
  folders_->setObjectName(QStringLiteral("Dir1"));
  folders_->setGeometry(UnitsToPixels(240, 1080, 4455, 3795));
  connect(folders_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
    // cleanPath folds the ".." entry away: "C:/NC/Mill" joined with ".." becomes "C:/NC", so
    // folder_ does not grow with each step up.
    ShowFolder(QDir::cleanPath(QDir(folder_).filePath(item->text())));
  });
  QPushButton* make =
      Button(panel, "MakeNewFolder", QStringLiteral("Make New Folder"), 240, 5040, 2175, 375);
  connect(make, &QPushButton::clicked, this, &SetupDialog::MakeNewFolder);
  QPushButton* ok = Button(panel, "FolderOK", QStringLiteral("OK"), 2640, 5040, 2055, 375);
  // OK only hides the panel. ShowFolder has already put each opened folder into folder_, and the
  // machine gets it when Save runs.
  connect(ok, &QPushButton::clicked, panel, &QWidget::hide);
  panel->hide();
}

QPushButton* SetupDialog::ExplainButton(QWidget* parent, const char* name, int left, int top,
                                        Explanation which) {
  QPushButton* button = Button(parent, name, QStringLiteral("?"), left, top, 255, 255);
  connect(button, &QPushButton::clicked, this, [this, which] { ShowExplanation(which); });
  return button;
}

// Returns null for a size the menu does not offer, so callers must check.
QAction* SetupDialog::FontSizeEntry(int points) const {
  for (QAction* entry : fontSizes_->actions()) {
    if (entry->data().toInt() == points) return entry;
  }
  return nullptr;
}

void SetupDialog::ShowExplanation(Explanation which) {
  InfoWindow info(ExplanationText(which), this);
  info.exec();
}

// Mirror of ReadControls. A value added to the form's choices has to be handled in both, or edits
// to it would be lost on the way back.
void SetupDialog::WriteControls() {
  const SetupForm::Choices& c = form_.Values();
  name_->setText(c.name);
  mode_->setCurrentIndex(c.mode);
  port_->setCurrentIndex(c.port);
  rate_->setCurrentIndex(c.rate);
  flow_->setCurrentIndex(c.flow);
  dataBits_->setCurrentIndex(c.dataBits);
  stopBits_->setCurrentIndex(c.stopBits);
  parity_->setCurrentIndex(c.parity);
  blockEnd_->setCurrentIndex(c.blockEnd);
  blockDelay_->setCurrentIndex(c.blockDelay);
  blockSpace_->setChecked(c.blockSpace);
  forceCrLf_->setChecked(c.forceCrLf);
  prefix_->setText(c.prefix);
  extension_->setText(c.extension);
  folder_ = c.folder;
  // With no size, or one that has no menu entry, no entry gets checked here.
  if (c.fontSize) {
    if (QAction* entry = FontSizeEntry(*c.fontSize)) entry->setChecked(true);
  }
}

void SetupDialog::ReadControls() {
  // A reference into the form: the lines below overwrite its choices at once, even when Store then
  // refuses them.
  SetupForm::Choices& c = form_.Values();
  c.name = name_->text();
  c.mode = mode_->currentIndex();
  c.port = port_->currentIndex();
  c.rate = rate_->currentIndex();
  c.flow = flow_->currentIndex();
  c.dataBits = dataBits_->currentIndex();
  c.stopBits = stopBits_->currentIndex();
  c.parity = parity_->currentIndex();
  c.blockEnd = blockEnd_->currentIndex();
  c.blockDelay = blockDelay_->currentIndex();
  c.blockSpace = blockSpace_->isChecked();
  c.forceCrLf = forceCrLf_->isChecked();
  c.prefix = prefix_->text();
  c.extension = extension_->text();
  c.folder = folder_;
  const QAction* checked = fontSizes_->checkedAction();
  // No checked entry means no size, which is kept apart from any number.
  c.fontSize = checked != nullptr ? std::optional<int>(checked->data().toInt()) : std::nullopt;
}

void SetupDialog::Save() {
  // The button effect yields to window events: a second click meanwhile is not a second save.
  if (saving_) return;
  // Set before anything that can show a message or wait, so a close requested meanwhile is
  // remembered by reject instead of being carried out.
  saving_ = true;
  ReadControls();
  if (const auto refusal = form_.Store()) {
    // Nothing is stored or written; the operator corrects the box and saves again.
    s_.dialogs.ShowMessage(kProgramTitle, *refusal, MessageIcon::Warning, MessageButtons::Ok);
    // Cleared before the call below, since reject would otherwise only note the request again and
    // leave the window open.
    saving_ = false;
    if (closeAfterSave_) reject();
    return;
  }
  // Read back after Store, so the box shows the name as the form now holds it.
  name_->setText(form_.Values().name);
  // 0 leaves no machine out. A failed write needs no message here, because SaveMachines has
  // already shown one.
  s_.settings.SaveMachines(0);
  SaveButtonEffect();
  // The selected machine, if any, shows its new settings.
  s_.showSelectedMachine();
  saving_ = false;
  if (closeAfterSave_) reject();
}

void SetupDialog::SaveButtonEffect() {
  // The button shrinks to nothing, uncovering the green box behind it, and grows back in ten
  // steps; the icons are rebuilt near the end, so that the operator sees the save take effect.
  const int width = kSaveWidth;
  // 2415 / 10 is 241.5, which rounds half to even to 242. Ten steps then reach 2420, 5 units too
  // wide, so the last line of the function sets the exact width.
  const int step = static_cast<int>(RoundHalfEven(width / 10.0));
  int shown = 0;
  save_->resize(0, save_->height());
  for (int widening = 1; widening <= 10; ++widening) {
    shown += step;
    save_->resize(UnitsToPixels(shown), save_->height());
    // Ten waits of 20 ms make the effect last about 200 ms, besides the time taken to rebuild the
    // icons. Window events handled here are why Save and reject check saving_.
    WaitMs(20, true);
    if (widening == 8) s_.buildMachineIcons();
  }
  save_->resize(UnitsToPixels(width), save_->height());
}

// The Quit button, the Close entry, the Esc key and the window's own close button all end up here.
// During a save the request is only noted, because closing now would leave the rest of Save
// running on a closed dialog; Save calls this again when it is done.
void SetupDialog::reject() {
  if (saving_) {
    closeAfterSave_ = true;
    return;
  }
  QDialog::reject();
}

void SetupDialog::ShowFolder(const QString& folder) {
  // Showing a folder also chooses it: this is the value ReadControls hands to the form.
  folder_ = folder;
  folderLabel_->setText(QDir::toNativeSeparators(folder));
  folders_->clear();
  QDir dir(folder);
  // A root has no parent to go up to. The listing below leaves out "." and "..", so the entry
  // appears only once.
  if (!dir.isRoot()) folders_->addItem(QStringLiteral(".."));
  folders_->addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
}

void SetupDialog::MakeNewFolder() {
  const std::optional<QString> name =
      s_.dialogs.AskText(QStringLiteral("Create New Folder"), kNewFolderPrompt);
  // No answer and an empty name both end here without a message.
  if (!name || name->isEmpty()) return;
  if (!QDir(folder_).mkdir(*name)) {
    s_.dialogs.ShowMessage(
        kProgramTitle,
        QStringLiteral(
            "The directory cannot be created, it may already exists, or the disk is full"),
        MessageIcon::None, MessageButtons::Ok);
  }
  // Lists the folder again whether or not mkdir succeeded. A new folder appears in the list but is
  // not opened; the operator has to open it to choose it.
  ShowFolder(folder_);
}

void SetupDialog::ChangeDrive(const QString& drive) {
  // A drive that cannot be read, such as one with no disk in it, leaves folder_ and the folder
  // list as they were.
  if (!QDir(drive).isReadable()) {
    s_.dialogs.ShowMessage(kProgramTitle,
                           QStringLiteral("The selected drive/disk is not available"),
                           MessageIcon::None, MessageButtons::Ok);
    return;
  }
  ShowFolder(drive);
}

}  // namespace quorva
