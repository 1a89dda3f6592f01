/*
 * Builds a modal window of fixed size entirely in its constructor: a white panel, a read-only text
 * over it and an OK button below, which closes the window through accept(). The widgets are
 * children of the window, which deletes them.
 */
#include "config/InfoWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "common/LayoutUnits.h"
#include "common/StayRestored.h"

namespace quorva {

// CustomizeWindowHint drops the default title bar buttons, so only the title is asked for.
InfoWindow::InfoWindow(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("frmInfo"));
  setWindowTitle(QStringLiteral("Info"));
  setModal(true);
  setFixedSize(UnitsToPixels(5895), UnitsToPixels(6195));
  new StayRestored(this);

  auto* white = new QFrame(this);
  white->setGeometry(UnitsToPixels(0, 0, 5895, 5775));
  // A child widget does not fill its own background unless told to.
  white->setAutoFillBackground(true);
  QPalette whitePalette = white->palette();
  whitePalette.setColor(QPalette::Window, Qt::white);
  white->setPalette(whitePalette);

  text_ = new QPlainTextEdit(this);
  text_->setObjectName(QStringLiteral("txtinfo"));
  text_->setGeometry(UnitsToPixels(120, 120, 5655, 5535));
  text_->setReadOnly(true);
  text_->setFrameShape(QFrame::NoFrame);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setBold(true);
  text_->setFont(font);
  QPalette palette = text_->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, QColor(128, 128, 128));
  text_->setPalette(palette);
  text_->setPlainText(text);

  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setObjectName(QStringLiteral("OK"));
  ok_->setGeometry(UnitsToPixels(4200, 5880, 1575, 255));
  // Otherwise Enter could press OK while the focus is elsewhere.
  ok_->setAutoDefault(false);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // With the button as context, the call is dropped if the window is deleted within the second.
  QTimer::singleShot(1000, ok_, [this] { ok_->setFocus(Qt::OtherFocusReason); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Needs the fixed size set above: rect() starts at 0,0, so its centre is the offset from
    // corner to middle.
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace quorva
