/*
 * Pure arithmetic and case choice for the machine menu, with no state.
 */
#include "panel/MenuPlacement.h"

namespace quorva {

QPoint MenuPlacement::BesideIcon(int iconLeft, int x) {
  const int pointer = iconLeft + kIconAreaLeft + x;
  // With x 100, iconLeft 4200 gives left 6700; iconLeft 5520 gives 8020 - 1455 = 6565.
  const int left = iconLeft <= kOpensLeftBeyond ? pointer : pointer - kMenuWidth;
  return {left, kBesideIconTop};
}

MenuPlacement::ReleaseAction MenuPlacement::OnIconRelease(Qt::MouseButton button,
                                                          bool transferRunning) {
  if (transferRunning) return ReleaseAction::Nothing;
  return button == Qt::RightButton ? ReleaseAction::Open : ReleaseAction::Close;
}

}  // namespace quorva
