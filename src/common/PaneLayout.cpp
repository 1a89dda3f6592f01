/*
 * Carries each change of the window height, and each move of the pane's top with its sign
 * reversed, into the pane and buffer heights by the same amount.
 */
#include "common/PaneLayout.h"

#include <algorithm>

namespace quorva {

int PaneLayout::Resize(int height) {
  height_ = std::max(height, kMinimumHeight);
  const int d = height_ - lastHeight_;
  paneHeight_ += d;
  bufferHeight_ += d;
  lastHeight_ = height_;
  return height_;
}

int PaneLayout::ResizePane(int dy) {
  const int old = paneTop_;
  // From the laid-out state, a dy of -3000 stops at 2000: d is -2365 and the pane grows from 2055
  // to 4420.
  paneTop_ = std::clamp(paneTop_ + dy, kHighestPaneTop, kLaidOutPaneTop);
  const int d = paneTop_ - old;
  paneHeight_ -= d;
  bufferHeight_ -= d;
  return d;
}

int PaneLayout::OpeningHeight(int storedHeight, int screenHeight) {
  int height = std::max(storedHeight, kMinimumHeight);
  if (height > screenHeight) height = screenHeight;
  return height;
}

}  // namespace quorva
