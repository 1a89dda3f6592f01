#pragma once

namespace quorva {

// The busy (hourglass) pointer over the whole program while a window is busy. Each owner sets it
// once and clears it once, however often it is told; it is cleared when the owner goes.
class BusyCursor {
 public:
  BusyCursor() = default;
  ~BusyCursor();
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;

  void Set(bool busy);

 private:
  bool busy_ = false;
};

}  // namespace quorva
