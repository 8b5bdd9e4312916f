#include "app/ui/widgets/logo.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "app/ui/theme.h"
#include "platform/qt/painter_path.h"

namespace zentik {

namespace {

// The artwork, centred on (132.29, 132.29). The ring is two circles of
// opposite turn, so the non-zero fill leaves its middle open.
constexpr const char* logoData[5] = {
    // ring, outer radius 128, inner 110: one path, each circle two half turns down and back up
    "M132.29,4.29a128,128 0 1 1 0,256a128,128 0 1 1 0-256ZM132.29,22.29a110,110 0 1 0 0,220a110,110 0 1 0 0-220Z",
    // the Z: top bar, diagonal, bottom bar
    "M84,80H180a4,4 0 0 1 4,4V100a4,4 0 0 1-4,4H84a4,4 0 0 1-4-4V84a4,4 0 0 1 4-4Z",
    "M152,104H184L112,160H80Z",
    "M84,160H180a4,4 0 0 1 4,4V180a4,4 0 0 1-4,4H84a4,4 0 0 1-4-4V164a4,4 0 0 1 4-4Z",
    // the hit, up and right of the Z
    "M212,64A12,12 0 1 1 188,64A12,12 0 1 1 212,64Z",
};

}  // namespace

const std::array<QPainterPath, 5>& logoPaths() {
  static const std::array<QPainterPath, 5> paths = [] {
    std::array<QPainterPath, 5> p;
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = painterPathFromSvg(logoData[i]);
    return p;
  }();
  return paths;
}

void LogoPainter::paint(QPainter& painter, QSizeF size) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size.width() / logoDesignSize, size.height() / logoDesignSize);
  for (const QPainterPath& path : logoPaths()) painter.fillPath(path, _color);
  painter.restore();
}

ZentikLogo::ZentikLogo(double size, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), _size(size), _color(color) {
  setAccessibleName(QStringLiteral("Zentik"));
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ZentikLogo::sizeHint() const {
  const int edge = static_cast<int>(std::ceil(_size));
  return {edge, edge};
}

void ZentikLogo::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double edge = std::min<double>({_size, static_cast<double>(width()), static_cast<double>(height())});
  p.translate((width() - edge) / 2, (height() - edge) / 2);
  LogoPainter(_color ? *_color : ScoreboardColors::of(this)->foreground).paint(p, {edge, edge});
}

void ZentikLogo::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
