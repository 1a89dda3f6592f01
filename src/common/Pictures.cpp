/*
 * Renders the compiled-in SVG pictures, either straight into a painter or into pixmaps for icons
 * and the pointer. Both ways go through Renderer, which registers the resources on first use and
 * keeps one parsed renderer per path until the program ends.
 */
#include "common/Pictures.h"

#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

// The pictures live in a static library: nothing would pull their resource object into the
// program unless it is named here.
static void InitPictureResources() {
  // This macro cannot be used inside a namespace, so the function stands outside quorva.
  Q_INIT_RESOURCE(quorva);
}

namespace quorva {

namespace {

QSvgRenderer& Renderer(const QString& picture) {
  static const bool initialised = (InitPictureResources(), true);
  Q_UNUSED(initialised);
  static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
  auto& renderer = renderers[picture];
  if (!renderer) renderer = std::make_shared<QSvgRenderer>(picture);
  return *renderer;
}

QPixmap Render(const QString& picture, QSize size, qreal ratio) {
  QSvgRenderer& renderer = Renderer(picture);
  // A size of 32 by 32 at ratio 2 gets 64 by 64 real pixels; with the ratio set before painting,
  // the painter still works in 32 by 32.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

}  // namespace

void DrawPicture(QPainter& painter, const QString& picture, const QRectF& target) {
  Renderer(picture).render(&painter, target);
}

QIcon PictureIcon(const QString& picture, QSize size) {
  QIcon icon;
  icon.addPixmap(Render(picture, size, 1.0));
  icon.addPixmap(Render(picture, size, 2.0));
  return icon;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128}) {
    icon.addPixmap(Render(pictures::kProgramIcon, QSize(size, size), 1.0));
  }
  return icon;
}

QCursor ResizePointer() {
  const QSize size(32, 32);
  const qreal ratio = qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
  // The hot spot 16, 16 is the middle of the 32 by 32 picture, at any ratio.
  return QCursor(Render(pictures::kResizePointer, size, ratio), 16, 16);
}

}  // namespace quorva
