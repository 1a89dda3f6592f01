#pragma once

#include <QRect>
#include <QSize>

namespace quorva {

// Where the record window opens from the main window (rectangles are window frames in screen
// coordinates). Beside the main window where the screen has room for the whole record window,
// the right side first; else on the side with the more room, as wide as that room when it is at
// least minimumWidth; else at the screen's edge beside keepClear (the main window's Stop button),
// so that the record covers as little of the main window as it can and never Stop, unless the
// screen is too small even for that. It keeps the main window's top where the screen allows.
QRect RecordWindowPlace(const QRect& screen, const QRect& main, const QRect& keepClear,
                        const QSize& size, int minimumWidth);

}  // namespace quorva
