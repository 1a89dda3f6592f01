/*
 * Matches a push onto Qt's application-wide override cursor stack with one pop, at destruction at
 * the latest.
 */
#include "common/BusyCursor.h"

#include <QApplication>

namespace quorva {

BusyCursor::~BusyCursor() {
  Set(false);
}

void BusyCursor::Set(bool busy) {
  // Without this, a repeated true would push a second cursor that one restore leaves showing.
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace quorva
