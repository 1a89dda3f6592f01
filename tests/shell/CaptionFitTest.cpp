#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include "common/CaptionFont.h"
#include "common/LayoutUnits.h"
#include "config/SetupDialog.h"
#include "receive/ReceiveEditorWindow.h"
#include "support/MainWindowHarness.h"

namespace quorva {
namespace {

// The part of a widget that shows, in its own coordinates: its rectangle less what the frames
// around it cover or clip away, up to its window.
QRect ShownRect(const QWidget* widget) {
  QRect shown = widget->rect();
  for (const QWidget* outer = widget->parentWidget(); outer != nullptr;
       outer = outer->parentWidget()) {
    const QRect inside = outer->contentsRect();
    shown &= QRect(widget->mapFrom(outer, inside.topLeft()), inside.size());
    if (outer->isWindow()) break;
  }
  return shown;
}

QString CaptionOf(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return {};
}

void SetCaption(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
  if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
}

bool IsCaptioned(const QWidget* widget) {
  return qobject_cast<const QLabel*>(widget) != nullptr ||
         qobject_cast<const QAbstractButton*>(widget) != nullptr ||
         qobject_cast<const QGroupBox*>(widget) != nullptr;
}

// Where the widget draws text, in its own coordinates, with the room its style keeps around it:
// a button's bevel and margins, a check box's indicator and spacing, a group box's title gap.
QRect NeededRect(const QWidget* widget, const QString& text) {
  const QFontMetrics metrics(widget->font());
  const QSize mnemonicText = metrics.size(Qt::TextShowMnemonic, text);
  const Qt::LayoutDirection direction = widget->layoutDirection();
  QStyle* style = widget->style();
  if (const auto* label = qobject_cast<const QLabel*>(widget)) {
    const int margin = label->margin();
    const QRect contents = label->contentsRect().marginsRemoved({margin, margin, margin, margin});
    if (label->wordWrap()) {
      return metrics.boundingRect(contents, static_cast<int>(label->alignment()) | Qt::TextWordWrap,
                                  text);
    }
    return QStyle::alignedRect(direction, label->alignment(), metrics.size(0, text), contents);
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = text;
    // The indicator's width and spacing; in height the text alone, centred beside it.
    const QSize needed(
        style->sizeFromContents(QStyle::CT_CheckBox, &option, mnemonicText, box).width(),
        mnemonicText.height());
    return QStyle::alignedRect(direction, Qt::AlignLeft | Qt::AlignVCenter, needed, box->rect());
  }
  if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    QSize needed = mnemonicText + QSize(margin + 2 * frame, 2 * frame);
    if (!button->icon().isNull()) needed.rwidth() += button->iconSize().width() + 4;
    return QStyle::alignedRect(direction, Qt::AlignCenter, needed, button->rect());
  }
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = text;
    option.lineWidth = 1;
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (group->isFlat()) option.features |= QStyleOptionFrame::Flat;
    return style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
  }
  return {};
}

QString Describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every caption under root (in expectedFamily, unless that is empty), with each text it is given as
// the program runs (laterTexts, by object name) as well as the one it has now, must show whole in
// the part of its widget that shows: horizontally and vertically, in the widget's own font.
// Controls that lie wholly outside their panel in this state are left out: the panel shows them in
// another. The captions named in mayBeCut are left out too; each must exist, so a rename cannot
// leave that list stale.
void ExpectCaptionsShowWhole(QWidget* root, const QString& expectedFamily,
                             const QHash<QString, QStringList>& laterTexts = {},
                             const QSet<QString>& mayBeCut = {}) {
  for (const QString& name : mayBeCut) {
    EXPECT_NE(root->findChild<QWidget*>(name), nullptr) << "no " << name.toStdString();
  }
  int measured = 0;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!IsCaptioned(widget) || mayBeCut.contains(widget->objectName())) continue;
    const QRect shown = ShownRect(widget);
    if (shown.isEmpty()) continue;
    const QString original = CaptionOf(widget);
    QStringList texts = laterTexts.value(widget->objectName());
    if (!original.isEmpty()) texts.prepend(original);
    for (const QString& text : texts) {
      SCOPED_TRACE(
          (widget->objectName() + QStringLiteral(" \"") + text + QLatin1Char('"')).toStdString());
      SetCaption(widget, text);
      if (!expectedFamily.isEmpty()) {
        EXPECT_EQ(QFontInfo(widget->font()).family(), expectedFamily);
      }
      const QRect needed = NeededRect(widget, text);
      EXPECT_TRUE(shown.contains(needed))
          << "the text needs " << Describe(needed).toStdString() << " but only "
          << Describe(shown).toStdString() << " of the " << widget->width() << "x"
          << widget->height() << " widget shows";
      ++measured;
    }
    SetCaption(widget, original);
  }
  EXPECT_GT(measured, 0) << "no caption shows under " << root->objectName().toStdString();
}

class CaptionFitTest : public testing::Test, public MainWindowHarness {
 protected:
  void SetUp() override {
    // Without the face the layout was drawn for, the captions fall back to a wider one, and a
    // fit measured here would say nothing about the operator's screen.
    ASSERT_TRUE(QFontDatabase::hasFamily(kCaptionFamily))
        << kCaptionFamily.toStdString()
        << " is not installed: scripts/setup-deps brings it (Debian's fonts-liberation2)";
  }
};

TEST_F(CaptionFitTest, CaptionsFaceIsTheOneInstalled) {
  const QFontInfo face(CaptionFont());
  EXPECT_EQ(face.family(), kCaptionFamily);
  EXPECT_DOUBLE_EQ(face.pointSizeF(), kCaptionPoints);
  EXPECT_TRUE(QFontInfo(CaptionFont(true)).bold());
}

// The "Waiting for CNC" panel in each place it is shown: at start and as the senders' indicator
// only the picture and its caption show, while waiting for a start signal the "?" and "Don't
// wait" buttons too, and after "?" everything. The explanation may be cut by the panel.
TEST_F(CaptionFitTest, WaitingPanelCaptionsShowWholeInEveryPlaceOfThePanel) {
  Start();
  QFrame* panel = window->Harness().transmit->WaitingPanel();
  panel->show();
  const struct {
    const char* state;
    QRect units;
  } places[] = {
      {"at start", {4800, 1200, 1815, 495}},
      {"waiting for a start signal", {4680, 0, 1935, 975}},
      {"explaining", {1800, 0, 4935, 2535}},
      {"indicating a held line", {4680, 1320, 1935, 495}},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.state);
    panel->setGeometry(
        UnitsToPixels(place.units.x(), place.units.y(), place.units.width(), place.units.height()));
    ExpectCaptionsShowWhole(panel, kCaptionFamily, {}, {QStringLiteral("Label9")});
  }
}

TEST_F(CaptionFitTest, RepeatPanelCaptionsShowWholeWithEveryCaptionTheyTake) {
  Start();
  QFrame* panel = window->Harness().transmit->RepeatPanel();
  panel->show();
  ExpectCaptionsShowWhole(panel, kCaptionFamily,
                          {{QStringLiteral("Label11"),
                            {QStringLiteral("Resetting with 5 second delay"),
                             QStringLiteral("Start signal from CNC will re-send")}}});
}

TEST_F(CaptionFitTest, TransferButtonsAndPreparingNoticeShowTheirCaptionsWhole) {
  Start();
  TransmitPane* pane = window->Harness().transmit;
  pane->PauseButton()->show();
  pane->StopButton()->show();
  ExpectCaptionsShowWhole(pane, kCaptionFamily,
                          {{QStringLiteral("chkTXPause"), {QStringLiteral("Resume")}}});
  EXPECT_TRUE(QFontInfo(pane->PauseButton()->font()).bold());

  pane->PreparingNotice()->show();
  ExpectCaptionsShowWhole(pane->PreparingNotice(), kCaptionFamily);
}

TEST_F(CaptionFitTest, ToolbarCaptionsShowWhole) {
  Start();
  ExpectCaptionsShowWhole(window->Harness().tools, kCaptionFamily);
}

// These windows choose their own faces, sized for their boxes; they are measured as they are.
TEST_F(CaptionFitTest, ReceiveEditorCaptionsShowWhole) {
  ReceiveEditorWindow editor;
  ExpectCaptionsShowWhole(&editor, {});
}

TEST_F(CaptionFitTest, SetupDialogCaptionsShowWhole) {
  WriteIni(Section(1, Machine(QStringLiteral("LATHE1"))));
  Start();
  QTest::mouseClick(window->Harness().upper->IconArea()->Icon(1), Qt::LeftButton);
  bool measured = false;
  const auto setupWatch = OnNextModal<SetupDialog>([&](SetupDialog* dialog) {
    ExpectCaptionsShowWhole(dialog, {});
    measured = true;
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Quit")), Qt::LeftButton);
  });
  QTest::mouseClick(window->Harness().tools->SetupPicture(), Qt::LeftButton);
  EXPECT_TRUE(measured);
}

}  // namespace
}  // namespace quorva
