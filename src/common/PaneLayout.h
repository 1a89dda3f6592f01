#pragma once

namespace quorva {

// The main window's vertical layout in layout units: the window height, the transmit pane that
// the operator drags up and down, its buffers, and what is anchored to the window's bottom edge.
// Heights follow the window by differences, as the controls themselves do, so that every buffer
// ends where the progress bar begins whatever the window's height and the pane's top.
class PaneLayout {
 public:
  static constexpr int kWindowWidth = 9360;
  static constexpr int kMinimumHeight = 6800;
  // The height the window was laid out for, and the sizes its regions have at that height.
  static constexpr int kLaidOutHeight = 7000;
  static constexpr int kLaidOutPaneTop = 4365;
  static constexpr int kLaidOutPaneHeight = 2055;
  static constexpr int kLaidOutBufferHeight = 1700;
  // The pane's highest top: it may cover the lower rows of icons, never the first.
  static constexpr int kHighestPaneTop = 2000;
  static constexpr int kQueueTop = 4365;

  // The laid-out state, before the window is first given a height.
  PaneLayout() = default;

  // A new window height. Returns the height the window must have: never below the minimum.
  int Resize(int height);

  // Moves the pane's top by dy, within its limits. Returns the distance actually moved.
  int ResizePane(int dy);

  // The height the window opens with for a stored height: at least the minimum, at most the
  // screen's height (the screen wins on a screen lower than the minimum).
  static int OpeningHeight(int storedHeight, int screenHeight);

  int Height() const { return height_; }
  int PaneTop() const { return paneTop_; }
  int PaneHeight() const { return paneHeight_; }
  int BufferHeight() const { return bufferHeight_; }
  int QueueHeight() const { return height_ - 5020; }
  int ProgressTop() const { return height_ - 635; }
  int PercentTop() const { return height_ - 675; }

 private:
  int height_ = kLaidOutHeight;
  int lastHeight_ = kLaidOutHeight;
  int paneTop_ = kLaidOutPaneTop;
  int paneHeight_ = kLaidOutPaneHeight;
  int bufferHeight_ = kLaidOutBufferHeight;
};

}  // namespace quorva
