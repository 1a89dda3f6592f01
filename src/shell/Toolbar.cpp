#include "shell/Toolbar.h"

#include <QPainter>
#include <memory>
#include <utility>

#include "common/CaptionFont.h"
#include "common/LayoutUnits.h"
#include "common/PictureCaption.h"
#include "common/Pictures.h"

namespace quorva {

namespace {

constexpr int kCaptionTop = 105;
constexpr int kCaptionHeight = 255;
constexpr int kSeparators[] = {710, 1190, 2150, 3110, 4070, 7070};
constexpr int kSeparatorTop = 45;
constexpr int kSeparatorBottom = 300;
// The light half of an etched separator lies this far right of its dark line.
constexpr int kSeparatorLightOffset = 10;

// The system's inactive-caption grey, as the classic Windows scheme has it.
const QColor kInactiveCaption(128, 128, 128);


}  // namespace

Toolbar::Toolbar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frame6"));
  setFrameShape(QFrame::NoFrame);
  // Small captions, so that "Receive CNC Data" fits beside its picture.
  setFont(CaptionFont());

  // Captions first: the "Receive CNC Data" caption lies under its picture.
  AddCaption(0, "Label5", QStringLiteral("Exit"), {360, kCaptionTop, 330, kCaptionHeight});
  AddCaption(2, "Label6", QStringLiteral("Clear"), {1605, kCaptionTop, 510, kCaptionHeight});
  AddCaption(4, "Label3", QStringLiteral(" Setup"), {2520, kCaptionTop, 570, kCaptionHeight});
  AddCaption(7, "Label12", QStringLiteral("Menu"), {3560, kCaptionTop, 480, kCaptionHeight});
  AddCaption(3, "Label1", QStringLiteral("Receive CNC Data"),
             {7200, kCaptionTop, 1695, kCaptionHeight});
  Caption(3)->setAlignment(Qt::AlignRight | Qt::AlignTop);

  AddPicture(0, pictures::kExit, {60, 60, 240, 240})->setToolTip(tr("Exit Quorva"));
  AddPicture(1, pictures::kEditor, {840, 45, 270, 270})->setToolTip(tr("Receive editor"));
  AddPicture(2, pictures::kClear, {1320, 45, 270, 270})
      ->setToolTip(tr("Clear the transmit buffer and queue"));
  AddPicture(4, pictures::kSetup, {2280, 45, 270, 270})->setToolTip(tr("Machine setup"));
  AddPicture(7, pictures::kMenu, {3200, 35, 300, 300})->setToolTip(tr("Machine menu"));
  AddPicture(3, pictures::kReceive, {7200, 45, 270, 270})->setToolTip(tr("Receive CNC data"));
  // Kept in its place, hidden: the strip has room for one more command.
  AddPicture(6, QString(), {8400, 30, 270, 270})->hide();

  // "Exit" is only a caption: the picture alone exits. A double-click on a caption is one on its
  // picture, which runs the command once.
  for (int number : {2, 4, 7, 3}) {
    new PictureCaption(Picture(number), Caption(number), PictureCaption::SecondPress::kDoubleClick);
  }

  AddCommand(0, &Toolbar::exitRequested);
  AddCommand(1, &Toolbar::editorRequested);
  AddCommand(2, &Toolbar::clearRequested);
  AddCommand(4, &Toolbar::setupRequested);
  AddCommand(7, &Toolbar::menuRequested);
  AddCommand(3, &Toolbar::receiveRequested);
}

PictureBox* Toolbar::AddPicture(int number, const QString& picture, QRect units) {
  auto* box = new PictureBox(picture, this);
  box->setObjectName(QStringLiteral("bar(%1)").arg(number));
  box->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  connect(box, &PictureBox::pressed, box, [box] { box->SetBorder(true); });
  connect(box, &PictureBox::released, box, [box] { box->SetBorder(false); });
  pictures_.at(static_cast<std::size_t>(number)) = box;
  return box;
}

void Toolbar::AddCommand(int number, Command command) {
  PictureBox* box = Picture(number);
  // A double-click is one click, as the operator means it: its second release runs nothing, so
  // that a quick double-click on Menu does not open the menu and close it again.
  auto secondClick = std::make_shared<bool>(false);
  connect(box, &PictureBox::pressed, this, [secondClick] { *secondClick = false; });
  connect(box, &PictureBox::doubleClicked, this, [secondClick] { *secondClick = true; });
  connect(box, &PictureBox::clicked, this, [this, command, secondClick](Qt::MouseButton button) {
    const bool second = std::exchange(*secondClick, false);
    if (button == Qt::LeftButton && !second) emit(this->*command)();
  });
}

QLabel* Toolbar::AddCaption(int number, const char* name, const QString& text, QRect units) {
  auto* caption = new QLabel(text, this);
  caption->setObjectName(QString::fromLatin1(name));
  caption->setGeometry(UnitsToPixels(units.x(), units.y(), units.width(), units.height()));
  // The text hangs from the caption's top, level with the middle of the pictures.
  caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  captions_.at(static_cast<std::size_t>(number)) = caption;
  return caption;
}

void Toolbar::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  // A light line along the top edge sets the strip off from the window's title.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawLine(0, 0, width(), 0);

  // Etched separators between the groups of commands.
  const int top = UnitsToPixels(kSeparatorTop);
  const int height = UnitsToPixels(kSeparatorBottom) - top;
  for (int left : kSeparators) {
    painter.fillRect(UnitsToPixels(left), top, 1, height, kInactiveCaption);
    painter.fillRect(UnitsToPixels(left + kSeparatorLightOffset), top, 2, height, Qt::white);
  }
}

}  // namespace quorva
