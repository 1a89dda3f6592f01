/*
 * Watches one window's state changes and takes back a minimise, leaving its other state flags,
 * such as maximised, as they were.
 */
#include "common/StayRestored.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quorva {

StayRestored::StayRestored(QWidget* window) : QObject(window) {
  window->installEventFilter(this);
}

bool StayRestored::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) {
    QPointer<QWidget> window = static_cast<QWidget*>(watched);
    if (window->isMinimized()) {
      // Runs from the event loop, after this event is handled; by then the window may be gone or
      // restored, hence both checks.
      QTimer::singleShot(0, this, [window] {
        if (window && window->isMinimized()) {
          window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
      });
    }
  }
  return false;
}

}  // namespace quorva
