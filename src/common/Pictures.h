#pragma once

#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace quorva {

// The program's own pictures, drawn as SVG and compiled in.
namespace pictures {
inline const QString kMachine = QStringLiteral(":/pictures/machine.svg");
inline const QString kAddMachine = QStringLiteral(":/pictures/add-machine.svg");
inline const QString kBadPort = QStringLiteral(":/pictures/bad-port.svg");
inline const QString kPanel = QStringLiteral(":/pictures/panel.svg");
inline const QString kResizePointer = QStringLiteral(":/pictures/resize-pointer.svg");
inline const QString kSetup = QStringLiteral(":/pictures/setup.svg");
inline const QString kExit = QStringLiteral(":/pictures/exit.svg");
inline const QString kEditor = QStringLiteral(":/pictures/editor.svg");
inline const QString kClear = QStringLiteral(":/pictures/clear.svg");
inline const QString kMenu = QStringLiteral(":/pictures/menu.svg");
inline const QString kReceive = QStringLiteral(":/pictures/receive.svg");
inline const QString kStop = QStringLiteral(":/pictures/stop.svg");
inline const QString kWaiting = QStringLiteral(":/pictures/waiting.svg");
inline const QString kProgramIcon = QStringLiteral(":/pictures/quorva.svg");
// The receive editor's toolbar and its activity band.
inline const QString kOpen = QStringLiteral(":/pictures/open.svg");
inline const QString kSave = QStringLiteral(":/pictures/save.svg");
inline const QString kEnqueue = QStringLiteral(":/pictures/enqueue.svg");
inline const QString kBand = QStringLiteral(":/pictures/band.svg");
}  // namespace pictures

// Draws a picture stretched over target; each picture is parsed once.
void DrawPicture(QPainter& painter, const QString& picture, const QRectF& target);

// A picture at a size in device-independent pixels, sharp on the screen's density.
QIcon PictureIcon(const QString& picture, QSize size);

// The program's icon, for its windows.
QIcon ProgramIcon();

// The pointer of the file name boxes, which are the transmit pane's drag handle.
QCursor ResizePointer();

}  // namespace quorva
