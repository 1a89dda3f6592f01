#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cmath>

namespace quorva {

// Window geometry is given in layout units of 1/1440 inch, 15 to a device-independent pixel,
// so the windows keep their proportions on screens of any density.
inline constexpr int kUnitsPerPixel = 15;

inline int UnitsToPixels(double units) {
  return static_cast<int>(std::lround(units / kUnitsPerPixel));
}
inline double PixelsToUnits(int pixels) {
  return static_cast<double>(pixels) * kUnitsPerPixel;
}

inline QPoint UnitsToPixels(double left, double top) {
  return {UnitsToPixels(left), UnitsToPixels(top)};
}
inline QRect UnitsToPixels(double left, double top, double width, double height) {
  return {UnitsToPixels(left), UnitsToPixels(top), UnitsToPixels(width), UnitsToPixels(height)};
}

}  // namespace quorva
