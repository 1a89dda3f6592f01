#pragma once

#include <QObject>

class QWidget;

namespace quorva {

// Keeps a modal window from being minimised. It offers no minimise button, but some window
// managers (openbox) draw one whatever a window asks for; minimised, a modal window would leave
// the operator facing a main window that takes no input. A minimise is undone at once.
class StayRestored : public QObject {
 public:
  // Watches window for as long as it lives.
  explicit StayRestored(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quorva
