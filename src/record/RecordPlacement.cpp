#include "record/RecordPlacement.h"

#include <algorithm>

namespace quorva {

namespace {

// Free room on the screen between two x positions (end not included).
struct Room {
  int begin;
  int end;
  int Width() const { return std::max(end - begin, 0); }
};

}  // namespace

QRect RecordWindowPlace(const QRect& screen, const QRect& main, const QRect& keepClear,
                        const QSize& size, int minimumWidth) {
  const int screenEnd = screen.x() + screen.width();
  const int height = std::min(size.height(), screen.height());
  const int top = std::clamp(main.y(), screen.y(), screen.y() + screen.height() - height);
  const int fullWidth = std::min(size.width(), screen.width());
  const Room right{main.x() + main.width(), screenEnd};
  const Room left{screen.x(), main.x()};

  // Beside the main window, touching it.
  if (right.Width() >= fullWidth) return {right.begin, top, fullWidth, height};
  if (left.Width() >= fullWidth) return {left.end - fullWidth, top, fullWidth, height};
  const Room& wider = right.Width() >= left.Width() ? right : left;
  if (wider.Width() >= minimumWidth) {
    return {wider.begin, top, wider.Width(), height};
  }

  // Over part of the main window, against the screen's edge on Stop's wider side.
  const Room rightOfStop{keepClear.x() + keepClear.width(), screenEnd};
  const Room leftOfStop{screen.x(), keepClear.x()};
  const bool onRight = rightOfStop.Width() >= leftOfStop.Width();
  const int room = onRight ? rightOfStop.Width() : leftOfStop.Width();
  const int width = std::min(fullWidth, std::max(room, std::min(minimumWidth, screen.width())));
  return {onRight ? screenEnd - width : screen.x(), top, width, height};
}

}  // namespace quorva
