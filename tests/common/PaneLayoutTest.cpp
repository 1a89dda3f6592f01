#include <gtest/gtest.h>

#include "common/PaneLayout.h"

namespace quorva {
namespace {

// The main window's load, as far as the layout goes: laid out at 7000, given the minimum
// height, then the stored height and pane top.
PaneLayout Loaded(int storedHeight, int storedPaneTop, int screenHeight = 15000) {
  PaneLayout layout;
  layout.Resize(PaneLayout::kMinimumHeight);
  layout.ResizePane(0);
  layout.Resize(PaneLayout::OpeningHeight(storedHeight, screenHeight));
  layout.ResizePane(storedPaneTop - PaneLayout::kLaidOutPaneTop);
  return layout;
}

void ExpectBuffersEndAtTheProgressBar(const PaneLayout& layout) {
  const int h = layout.Height();
  const int t = layout.PaneTop();
  EXPECT_EQ(layout.PaneHeight(), h - t - 580);
  EXPECT_EQ(layout.BufferHeight(), h - t - 935);
  EXPECT_EQ(layout.PaneTop() + 300 + layout.BufferHeight(), layout.ProgressTop());
  EXPECT_EQ(layout.QueueHeight(), h - 5020);
}

TEST(PaneLayoutTest, OpensWithTheStoredHeightAndPaneTopWithinLimits) {
  const struct {
    int height, paneTop;
    int openHeight, openTop;
  } cases[] = {
      {0, 0, 6800, 2000},          // no settings file
      {5000, 3000, 6800, 3000},    // below the minimum height
      {8000, 1000, 8000, 2000},    // above the pane's highest top
      {8000, 9999, 8000, 4365},    // below its lowest
      {8000, 3000, 8000, 3000},    // buffers 4065, queues 2980
      {20000, 4365, 15000, 4365},  // taller than the screen
  };
  for (const auto& c : cases) {
    const PaneLayout layout = Loaded(c.height, c.paneTop);
    EXPECT_EQ(layout.Height(), c.openHeight) << c.height;
    EXPECT_EQ(layout.PaneTop(), c.openTop) << c.paneTop;
    ExpectBuffersEndAtTheProgressBar(layout);
  }
  EXPECT_EQ(Loaded(8000, 3000).BufferHeight(), 4065);
  EXPECT_EQ(Loaded(8000, 3000).QueueHeight(), 2980);
}

TEST(PaneLayoutTest, DraggingAboveTheHighestTopStopsThere) {
  PaneLayout layout = Loaded(6800, 2300);
  const int buffer = layout.BufferHeight();
  EXPECT_EQ(layout.ResizePane(-500), -300);
  EXPECT_EQ(layout.PaneTop(), 2000);
  EXPECT_EQ(layout.BufferHeight(), buffer + 300);
}

TEST(PaneLayoutTest, HeightsFollowAnySequenceOfResizesAndDrags) {
  PaneLayout layout = Loaded(0, 0);
  const struct {
    int height;
    int drag;
  } steps[] = {{9000, 0}, {9000, 700}, {6000, 0}, {7300, -5000}, {12000, 9000}, {6801, -1234}};
  for (const auto& step : steps) {
    EXPECT_EQ(layout.Resize(step.height), std::max(step.height, 6800));
    layout.ResizePane(step.drag);
    ExpectBuffersEndAtTheProgressBar(layout);
  }
}

}  // namespace
}  // namespace quorva
