/*
 * Drives a real toolbar in a shown window with simulated mouse events and compares the outcome
 * with tables of expected positions, commands and pressed pictures. The fixture connects the
 * toolbar's request signals to one list of names, so a test reads the answer to a click from that
 * list, and the answer to a held button from the pictures' borders. Pictures are reached by number
 * or object name, and captions are clicked by object name. The final test joins the toolbar to a
 * machine menu and follows a request through to the menu opening and closing.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "common/LayoutUnits.h"
#include "panel/MachineMenu.h"
#include "shell/Toolbar.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The strip across the top of a window, each command recorded by name as it is requested.
class ToolbarTest : public testing::Test {
 protected:
  // Must stay declared before the toolbar, which takes it as parent while the members are built;
  // as the parent it also deletes the toolbar.
  QWidget window;
  Toolbar* toolbar = new Toolbar(&window);
  QStringList commands;

  void SetUp() override {
    window.resize(UnitsToPixels(9360), UnitsToPixels(6800));
    toolbar->setGeometry(UnitsToPixels(30, 0, 9190, 375));
    Record(&Toolbar::exitRequested, "Exit");
    Record(&Toolbar::editorRequested, "Editor");
    Record(&Toolbar::clearRequested, "Clear");
    Record(&Toolbar::setupRequested, "Setup");
    Record(&Toolbar::menuRequested, "Menu");
    Record(&Toolbar::receiveRequested, "Receive");
    window.show();
    QApplication::setActiveWindow(&window);
    // The visibility and focus checks depend on this: a widget has focus only in the active
    // window, and a failed assertion here skips the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  void Record(void (Toolbar::*signal)(), const char* name) {
    QObject::connect(toolbar, signal, [this, name] { commands << QString::fromLatin1(name); });
  }
  // Reports a missing name with EXPECT, since ASSERT can't be used in a function that returns a
  // value.
  QWidget* Named(const char* name) const {
    auto* widget = toolbar->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
};

TEST_F(ToolbarTest, PicturesAndCaptionsInTheirPlaces) {
  const struct {
    int number;
    QRect units;
  } pictures[] = {{0, {60, 60, 240, 240}},   {1, {840, 45, 270, 270}},  {2, {1320, 45, 270, 270}},
                  {4, {2280, 45, 270, 270}}, {7, {3200, 35, 300, 300}}, {3, {7200, 45, 270, 270}}};
  for (const auto& p : pictures) {
    PictureBox* picture = toolbar->Picture(p.number);
    EXPECT_EQ(picture->objectName(), QStringLiteral("bar(%1)").arg(p.number));
    EXPECT_EQ(picture->geometry(),
              UnitsToPixels(p.units.x(), p.units.y(), p.units.width(), p.units.height()));
    EXPECT_TRUE(picture->isVisible()) << p.number;
  }
  // Picture 6 has its place but stays hidden, so the press test leaves it out of its loop.
  EXPECT_FALSE(toolbar->Picture(6)->isVisible());
  EXPECT_EQ(toolbar->Picture(6)->pos(), UnitsToPixels(8400, 30));

  const struct {
    int number;
    const char* name;
    const char* text;
    int left;
  } captions[] = {{0, "Label5", "Exit", 360},
                  {2, "Label6", "Clear", 1605},
                  {4, "Label3", " Setup", 2520},
                  {7, "Label12", "Menu", 3560},
                  {3, "Label1", "Receive CNC Data", 7200}};
  for (const auto& c : captions) {
    QLabel* caption = toolbar->Caption(c.number);
    EXPECT_EQ(caption->objectName(), c.name);
    EXPECT_EQ(caption->text(), c.text);
    EXPECT_EQ(caption->x(), UnitsToPixels(c.left)) << c.name;
    EXPECT_GE(caption->width(), caption->sizeHint().width()) << c.name << " shows its whole text";
  }
  EXPECT_EQ(toolbar->Caption(3)->width(), UnitsToPixels(1695));
  // The caption starts at 7200, the same left edge as its picture, so the text is aligned to the
  // far end of its 1695 units.
  EXPECT_TRUE(toolbar->Caption(3)->alignment() & Qt::AlignRight);
}

TEST_F(ToolbarTest, ALeftClickOnAPictureOrItsCaptionRequestsTheCommand) {
  const struct {
    const char* widget;
    const char* command;  // nullptr: nothing
  } cases[] = {
      {"bar(0)", "Exit"},  {"Label5", nullptr},   {"bar(1)", "Editor"},  {"bar(2)", "Clear"},
      {"Label6", "Clear"}, {"bar(4)", "Setup"},   {"Label3", "Setup"},   {"bar(7)", "Menu"},
      {"Label12", "Menu"}, {"bar(3)", "Receive"}, {"Label1", "Receive"},
  };
  for (const auto& c : cases) {
    commands.clear();
    QTest::mouseClick(Named(c.widget), Qt::RightButton);
    QTest::mouseClick(Named(c.widget), Qt::MiddleButton);
    EXPECT_TRUE(commands.isEmpty()) << c.widget << ": only the left button runs a command";
    QTest::mouseClick(Named(c.widget), Qt::LeftButton);
    // Comparing the whole list also catches a command requested twice, once for the press and once
    // for the release.
    EXPECT_EQ(commands, c.command ? QStringList(c.command) : QStringList()) << c.widget;
  }
}

TEST_F(ToolbarTest, AnyButtonDownPressesThePictureOfItsRow) {
  const struct {
    const char* widget;
    int picture;  // -1: none is pressed
  } cases[] = {{"bar(0)", 0},  {"Label5", -1}, {"bar(1)", 1}, {"bar(2)", 2},
               {"Label6", 2},  {"bar(4)", 4},  {"Label3", 4}, {"bar(7)", 7},
               {"Label12", 7}, {"bar(3)", 3},  {"Label1", 3}};
  for (const auto& c : cases) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
      QWidget* widget = Named(c.widget);
      QTest::mousePress(widget, button);
      // Every visible picture is checked, so a press that also marks a neighbour fails; with -1 no
      // number matches and all six must be without a border.
      for (int n : {0, 1, 2, 3, 4, 7}) {
        EXPECT_EQ(toolbar->Picture(n)->HasBorder(), n == c.picture)
            << c.widget << " down with button " << button << ": bar(" << n << ")";
      }
      QTest::mouseRelease(widget, button);
      // With -1 there is no picture to index, so picture 0 is checked instead, the one in the row
      // of Label5.
      EXPECT_FALSE(toolbar->Picture(c.picture < 0 ? 0 : c.picture)->HasBorder()) << c.widget;
    }
  }
}

TEST_F(ToolbarTest, ADoubleClickRequestsTheCommandOnce) {
  // As the window system reports one: press, release, the second press as a double-click,
  // release.
  for (QWidget* widget : {static_cast<QWidget*>(toolbar->Picture(7)), Named("Label6")}) {
    QTest::mouseClick(widget, Qt::LeftButton);
    QTest::mouseDClick(widget, Qt::LeftButton);
    QTest::mouseRelease(widget, Qt::LeftButton);
  }
  // Each widget adds one name, from its first click; the double-click and its release add nothing.
  EXPECT_EQ(commands, QStringList({"Menu", "Clear"}));
  QTest::mouseClick(toolbar->Picture(7), Qt::LeftButton);
  EXPECT_EQ(commands, QStringList({"Menu", "Clear", "Menu"})) << "the next click counts again";
}

// The second press of a double-click is no press of the picture: on the picture and on its caption
// alike, the picture keeps its raised look while the button is down again.
TEST_F(ToolbarTest, TheSecondPressOfADoubleClickLeavesThePictureRaised) {
  for (const char* widget : {"bar(2)", "Label6"}) {
    QTest::mouseClick(Named(widget), Qt::LeftButton);
    QTest::mouseDClick(Named(widget), Qt::LeftButton);
    // Checked before the release, because a release clears the border anyway and would hide a
    // wrong press.
    EXPECT_FALSE(toolbar->Picture(2)->HasBorder()) << widget;
    QTest::mouseRelease(Named(widget), Qt::LeftButton);
  }
}

TEST_F(ToolbarTest, MenuOpensTheMachineMenuAtItsPlaceAndPressedAgainClosesIt) {
  // Wired as in the main window, which also refuses the command during a transfer.
  auto* menu = new MachineMenu(&window);
  // The toolbar only emits the request; whether it opens or closes the menu is decided here from
  // the menu's own state.
  QObject::connect(toolbar, &Toolbar::menuRequested, [menu] {
    if (menu->IsOpen()) {
      menu->Close();
    } else {
      menu->ShowMachineMenu();
    }
  });
  QTest::mouseClick(toolbar->Picture(7), Qt::LeftButton);
  EXPECT_TRUE(menu->IsOpen());
  EXPECT_EQ(menu->pos(), UnitsToPixels(3600, 0));
  EXPECT_TRUE(menu->FocusButton()->hasFocus()) << "pressing a picture takes no focus";
  QTest::mouseClick(toolbar->Picture(7), Qt::LeftButton);
  EXPECT_FALSE(menu->IsOpen());
}

}  // namespace
}  // namespace quorva
