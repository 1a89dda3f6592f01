#pragma once

namespace quorva {

// What the settings writer needs of the main window: its height, which it limits and stores, and
// the text size it applies to the transmit buffers and queues.
class LayoutHost {
 public:
  virtual ~LayoutHost() = default;
  // Outer height of the main window in layout units.
  virtual double WindowHeight() const = 0;
  // Height of the screen in layout units.
  virtual double ScreenHeight() const = 0;
  // Resizes the window (its resize rules run).
  virtual void SetWindowHeight(double height) = 0;
  // Gives every transmit buffer and queue list this text size.
  virtual void ApplyFontSize(int points) = 0;
};

}  // namespace quorva
