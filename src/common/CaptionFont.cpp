#include "common/CaptionFont.h"

#include <QStringList>

namespace quorva {

QFont CaptionFont(bool bold) {
  QFont font;
  // Arial and Nimbus Sans share Liberation Sans's metrics closely enough for the same boxes.
  font.setFamilies({kCaptionFamily, QStringLiteral("Arial"), QStringLiteral("Nimbus Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(kCaptionPoints);
  font.setBold(bold);
  return font;
}

}  // namespace quorva
