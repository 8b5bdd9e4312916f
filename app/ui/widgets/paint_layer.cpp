#include "app/ui/widgets/paint_layer.h"

#include <QImage>
#include <QPainter>

namespace zentik {

void paintInLayer(QPainter& painter, const QRectF& bounds, double opacity, const std::function<void(QPainter&)>& draw) {
  const QTransform toLogical = painter.transform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QRectF reach = toLogical.mapRect(bounds);
  // The clip comes in the current coordinates.
  if (painter.hasClipping()) reach &= toLogical.mapRect(painter.clipBoundingRect());
  const QRect pixels = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect();
  if (pixels.isEmpty()) return;
  // Every layer is painted in one buffer, kept from one to the next: a fresh
  // image of a megabyte (a ripple round a big ring) would cost the first
  // touch of each of its pages on every frame. Widgets paint on the main
  // thread only.
  static QImage buffer;
  if (buffer.width() < pixels.width() || buffer.height() < pixels.height()) {
    buffer = QImage(pixels.size().expandedTo(buffer.size()), QImage::Format_ARGB32_Premultiplied);
  }
  QImage layer(buffer.bits(), pixels.width(), pixels.height(), buffer.bytesPerLine(),
               QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter l(&layer);
    l.setRenderHint(QPainter::Antialiasing, painter.testRenderHint(QPainter::Antialiasing));
    l.setTransform(toLogical * QTransform::fromScale(ratio, ratio) *
                   QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    draw(l);
  }
  layer.setDevicePixelRatio(ratio);
  painter.save();
  painter.resetTransform();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(QPointF(pixels.topLeft()) / ratio, layer);
  painter.restore();
}

}  // namespace zentik
