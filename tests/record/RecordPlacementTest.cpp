#include <gtest/gtest.h>

#include "record/RecordPlacement.h"
#include "support/QtPrinters.h"

namespace quorva {
namespace {

// The main window (626 pixels wide with its frame) with its Stop button 400 pixels in, and a
// record window of 1100 x 500 that is of use from 480 pixels wide.
TEST(RecordPlacementTest, BesideTheMainWindowWhereTheScreenAllowsElseClearOfStop) {
  const QSize record(1100, 500);
  const struct {
    const char* what;
    QRect screen;
    int mainLeft;
    QRect expected;
  } cases[] = {
      {"room on the right", {0, 0, 2560, 1440}, 200, {826, 100, 1100, 500}},
      {"room only on the left", {0, 0, 2560, 1440}, 1800, {700, 100, 1100, 500}},
      {"a second screen to the right", {1920, 0, 1920, 1080}, 1920, {2546, 100, 1100, 500}},
      {"a narrower room, on the right when both are",
       {0, 0, 1920, 1080},
       647,
       {1273, 100, 647, 500}},
      {"a narrower room on the wider side", {0, 0, 1280, 1024}, 654, {0, 100, 654, 500}},
      {"no side wide enough: left of Stop", {0, 0, 1280, 1024}, 327, {0, 100, 727, 500}},
      {"no side wide enough: right of Stop", {0, 0, 1000, 800}, 0, {448, 100, 552, 500}},
      {"a screen too small even for that", {0, 0, 640, 480}, 7, {0, 0, 480, 480}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QRect main(c.mainLeft, 100, 626, 800);
    const QRect stop(c.mainLeft + 400, 700, 48, 21);
    const QRect place = RecordWindowPlace(c.screen, main, stop, record, 480);
    EXPECT_EQ(place, c.expected);
    EXPECT_TRUE(c.screen.contains(place));
    if (place.width() > 480) {
      EXPECT_FALSE(place.intersects(stop)) << "Stop stays in sight";
    }
  }

  // A record window taller than the screen's room below the main window's top moves up.
  const QRect place =
      RecordWindowPlace({0, 0, 2560, 1000}, {0, 700, 626, 300}, {400, 900, 48, 21}, record, 480);
  EXPECT_EQ(place, QRect(626, 500, 1100, 500));
}

}  // namespace
}  // namespace quorva
