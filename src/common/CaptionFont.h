#pragma once

#include <QFont>
#include <QString>

namespace quorva {

// The face the windows' captions are drawn in: the layout's boxes were sized for an Arial-metric
// sans-serif at 8.25 points, and the desktop's usual default (DejaVu Sans at 9 points) is too wide
// for them. scripts/setup-deps brings Liberation Sans; Windows has Arial itself.
inline const QString kCaptionFamily = QStringLiteral("Liberation Sans");
inline constexpr double kCaptionPoints = 8.25;

QFont CaptionFont(bool bold = false);

}  // namespace quorva
