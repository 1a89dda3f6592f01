/*
 * Creates its child widgets once, in the constructor, and afterwards only shows, hides, fills and
 * moves them. There is a hidden icon and name label for each possible machine number, placed where
 * MachinePanel says, in layout units that are converted to pixels here. Mouse, drop and rename
 * events of the children leave as signals, with the machine number added where one applies. The
 * area keeps no machine data and does not act on these events itself.
 */
#include "panel/MachineIconArea.h"

#include <QFont>

#include "common/LayoutUnits.h"
#include "common/Pictures.h"
#include "config/KeyRules.h"
#include "panel/MachinePanel.h"

namespace quorva {

namespace {

// A narrow serif face first, so that eight-character names fit under their icons.
QFont SerifFont(double points) {
  QFont font;
  font.setFamilies({QStringLiteral("Nimbus Roman"), QStringLiteral("Times New Roman"),
                    QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
  // The hint guides the font matching when none of the named families is installed.
  font.setStyleHint(QFont::Serif);
  font.setPointSizeF(points);
  return font;
}

QLabel* MakeNameLabel(QWidget* parent, const QString& text, double points) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setFont(SerifFont(points));
  // A label normally lets its parent show through; filling is what makes the white Window colour
  // below take effect.
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, Qt::white);
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  return label;
}

}  // namespace

MachineIconArea::MachineIconArea(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame3"));
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Qt::white);
  setPalette(palette);
  resize(UnitsToPixels(kWidth), UnitsToPixels(kHeight));

  addIcon_ = new PictureBox(pictures::kAddMachine, this);
  addIcon_->setObjectName(QStringLiteral("Image2"));
  addIcon_->setGeometry(UnitsToPixels(360, 360, 615, 615));
  addIcon_->setToolTip(tr("Double-click to add a machine"));
  connect(addIcon_, &PictureBox::doubleClicked, this, &MachineIconArea::addMachineRequested);
  addLabel_ = MakeNameLabel(this, QStringLiteral("Add Machine"), 9);
  addLabel_->setObjectName(QStringLiteral("Label2"));
  addLabel_->setGeometry(UnitsToPixels(120, 1080, 1095, 255));

  // Creating all of them up front means that the arrays hold a valid pointer for each number from
  // 1 to MaxMachines, while slot 0 stays null.
  for (int n = 1; n <= MachineTable::MaxMachines; ++n) CreateIcon(n);

  badPort_ = new PictureBox(pictures::kBadPort, this);
  badPort_->setObjectName(QStringLiteral("imgBadPort"));
  badPort_->resize(UnitsToPixels(150), UnitsToPixels(300));
  badPort_->hide();

  rename_ = new KeyFilterEdit(this);
  rename_->setObjectName(QStringLiteral("txtRename"));
  rename_->resize(UnitsToPixels(1095), UnitsToPixels(285));
  rename_->setAlignment(Qt::AlignCenter);
  rename_->setFrame(false);
  QPalette renamePalette = rename_->palette();
  renamePalette.setColor(QPalette::Base, QColor(0, 0, 128));
  renamePalette.setColor(QPalette::Text, Qt::white);
  // The selection swaps the box's two colours. ShowRenameBox selects the whole name, so the box
  // opens with dark blue text on white and turns to white on dark blue once the selection is gone.
  renamePalette.setColor(QPalette::Highlight, Qt::white);
  renamePalette.setColor(QPalette::HighlightedText, QColor(0, 0, 128));
  rename_->setPalette(renamePalette);
  rename_->SetKeyRule(MachineNameKey);
  rename_->hide();
  connect(rename_, &KeyFilterEdit::enterPressed, this, &MachineIconArea::renameEnded);
  // Enter and loss of focus end in the same signal. Hiding the box while it has the focus also
  // takes the focus away, so one rename can emit renameEnded twice and the receiver must cope with
  // that.
  connect(rename_, &KeyFilterEdit::focusLost, this, &MachineIconArea::renameEnded);
}

void MachineIconArea::CreateIcon(int n) {
  auto* icon = new PictureBox(pictures::kMachine, this);
  icon->setObjectName(QStringLiteral("Image3(%1)").arg(n));
  const QPoint at = MachinePanel::IconPosition(n);
  icon->setGeometry(UnitsToPixels(at.x(), at.y(), 825, 705));
  icon->SetAcceptsFiles(true);
  icon->hide();
  // Each connection captures its own n, which is how one signal can serve all icons.
  connect(icon, &PictureBox::clicked, this, [this, n] { emit iconClicked(n); });
  connect(icon, &PictureBox::released, this, [this, n](Qt::MouseButton button, QPoint pos) {
    emit iconReleased(n, button, static_cast<int>(PixelsToUnits(pos.x())));
  });
  connect(icon, &PictureBox::filesDropped, this,
          [this, n](const QStringList& paths) { emit filesDropped(n, paths); });
  // at() throws for a number beyond MaxMachines instead of writing past the array.
  icons_.at(n) = icon;

  auto* label = MakeNameLabel(this, QString(), 11.25);
  label->setObjectName(QStringLiteral("Label4(%1)").arg(n));
  const QPoint labelAt = MachinePanel::LabelPosition(n);
  label->setGeometry(UnitsToPixels(labelAt.x(), labelAt.y(), 1095, 255));
  label->hide();
  labels_.at(n) = label;
}

// The machine number must lie between 1 and MaxMachines: 0 passes the range check of at() but
// yields a null pointer.
void MachineIconArea::ShowIcon(int machine, const QString& name) {
  labels_.at(machine)->setText(name);
  labels_.at(machine)->show();
  icons_.at(machine)->show();
}

void MachineIconArea::HideIcon(int machine) {
  labels_.at(machine)->hide();
  icons_.at(machine)->hide();
}

// Only moves the marker to the icon's top left corner and brings it to the front. Whether it is
// visible is left to the caller, and it starts out hidden.
void MachineIconArea::PlaceBadPortMarker(int machine) {
  const QPoint at = MachinePanel::IconPosition(machine);
  badPort_->move(UnitsToPixels(at.x(), at.y()));
  badPort_->raise();
}

// Puts the box over the machine's name label, which has the same origin and width. The selection
// comes last because setText clears it; with everything selected, the first key typed replaces the
// old name.
void MachineIconArea::ShowRenameBox(int machine, const QString& text) {
  const QPoint at = MachinePanel::LabelPosition(machine);
  rename_->move(UnitsToPixels(at.x(), at.y()));
  rename_->setText(text);
  rename_->show();
  rename_->raise();
  rename_->setFocus(Qt::OtherFocusReason);
  rename_->selectAll();
}

}  // namespace quorva
