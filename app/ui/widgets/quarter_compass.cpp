/*
 * Turns the four quarter counts into a dial of shaded wedges with counts and a lean arrow, and
 * keeps the result as an image. The setters store a value, mark the image stale by clearing the
 * colours it was painted in, and ask for a repaint. The next paintEvent lets QuarterCompassPainter
 * rebuild a stale image, then copies it to the widget. The painter takes its geometry from dial()
 * and its arrow from quarterLean().
 */
#include "app/ui/widgets/quarter_compass.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ui/widgets/session_list.h"
#include "app/ui/widgets/tabular_text.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

// Both the room dial() leaves around the circle and the counts' font size come from this, so they
// grow together.
constexpr double countSize = 13;
// Below this length (in dial radii) the hits count as balanced.
constexpr double balanced = 0.05;

// The values index QuarterHits and also give each wedge's start angle as 45 + 90 × value, so they
// must keep the array's order and run counter-clockwise from the top.
enum Quarter { top, left, bottom, right };

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

}  // namespace

// Opposite quarters cancel out. For top 3, left 1, bottom 0, right 2 the lean is (1/6, −3/6),
// about 0.53 long and pointing up and slightly right. The length cannot exceed 1, so the arrow
// stays inside the dial.
std::optional<QPointF> quarterLean(const QuarterHits& hits) {
  const int total = hits[top] + hits[left] + hits[bottom] + hits[right];
  if (total == 0) return std::nullopt;
  const QPointF lean(double(hits[right] - hits[left]) / total, double(hits[bottom] - hits[top]) / total);
  // With 40 hits and one more on the left than on the right the length is 0.025, which gives no
  // arrow. This also keeps paint() from dividing by a zero length.
  if (std::hypot(lean.x(), lean.y()) < balanced) return std::nullopt;
  return lean;
}

QString quarterCompassSentence(const QuarterHits& hits) {
  return QStringLiteral("Quarters of rings 1 to 3: top %1, left %2, bottom %3, right %4")
      .arg(hits[top])
      .arg(hits[left])
      .arg(hits[bottom])
      .arg(hits[right]);
}

// A 200 × 200 box at scale 1 with a heading 30 high leaves 170; half of that less 22.1 for the
// counts is a radius of 62.9, with the centre at (100, 115).
std::pair<QPointF, double> QuarterCompassPainter::dial(QSizeF size) const {
  const double heading = sessionHeadingHeight(scale);
  const double counts = 1.7 * countSize * scale;  // room for a count on each side
  const double h = std::max(0.0, size.height() - heading);
  const double radius = std::max(0.0, std::min(size.width(), h) / 2 - counts);
  // Under the heading, however tall the box.
  return {QPointF(size.width() / 2, heading + counts + radius), radius};
}

void QuarterCompassPainter::paint(QPainter& painter, QSizeF size) const {
  const ScoreboardColors& c = *colors;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const ShapedLine heading(QStringLiteral("Rings 1\u20133"), sessionHeadingStyle(c.muted, scale));
  heading.paint(painter, QPointF(8 * scale, (sessionHeadingHeight(scale) - heading.height()) / 2));

  const auto [centre, radius] = dial(size);
  // A box too small for a dial shows the heading alone; the restore pairs with the save above.
  if (radius <= 0) return painter.restore();
  const int most = *std::max_element(hits.begin(), hits.end());

  // The quarters: wedges between the diagonals, in Qt's angles
  // (counter-clockwise from 3 o'clock): top from 45°, left from 135°,
  // bottom from 225°, right from 315°.
  const QRectF disc(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
  for (int q : {top, left, bottom, right}) {
    QPainterPath wedge;
    wedge.moveTo(centre);
    wedge.arcTo(disc, 45 + 90 * q, 90);
    wedge.closeSubpath();
    // Shading is relative to the fullest quarter, not to the total: counts of 4, 2, 0 and 1 give
    // opacities of 0.5, 0.29, 0.08 and 0.185. Without hits every wedge stays at 0.08.
    const double share = most > 0 ? double(hits[q]) / most : 0;
    painter.fillPath(wedge, withAlpha(c.accent, 0.08 + 0.42 * share));
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(withAlpha(c.muted, 0.55), 1.25 * scale));
  painter.drawEllipse(disc);
  // The x and y distance of a rim point at 45°, so the diagonals end on the circle.
  const double d = radius / std::numbers::sqrt2;
  painter.setPen(QPen(withAlpha(c.muted, 0.35), 1 * scale));
  painter.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
  painter.drawLine(centre + QPointF(d, -d), centre + QPointF(-d, d));

  // The counts, outside the dial beside their quarters.
  const TextStyle countStyle = brandStyle(c.foreground, 600, countSize * scale, {.tabular = true});
  const double gap = 6 * scale;
  for (int q : {top, left, bottom, right}) {
    const ShapedLine count(QString::number(hits[q]), countStyle);
    QPointF at;
    switch (q) {
      case top:
        at = centre + QPointF(-count.width() / 2, -radius - gap - count.height());
        break;
      case bottom:
        at = centre + QPointF(-count.width() / 2, radius + gap);
        break;
      case left:
        at = centre + QPointF(-radius - gap - count.width(), -count.height() / 2);
        break;
      case right:
        at = centre + QPointF(radius + gap, -count.height() / 2);
        break;
    }
    count.paint(painter, at, {hits[q] > 0 ? c.foreground : c.muted});
  }

  // The lean: an arrow from the centre, or a dot when the hits balance.
  painter.setPen(Qt::NoPen);
  painter.setBrush(c.foreground);
  const double dot = 3 * scale;
  painter.drawEllipse(centre, dot, dot);
  if (const auto lean = quarterLean(hits)) {
    const QPointF tip = centre + *lean * radius;
    // A unit vector along the arrow; the length is not zero here, as the radius is positive and
    // quarterLean() drops short leans.
    const QPointF along = (tip - centre) / std::hypot(tip.x() - centre.x(), tip.y() - centre.y());
    const QPointF across(-along.y(), along.x());
    const double head = 7 * scale;
    painter.setPen(QPen(c.foreground, 2.5 * scale, Qt::SolidLine, Qt::RoundCap));
    // The shaft ends inside the head, 4.2 short of the tip at scale 1, so its round cap does not
    // blunt the point.
    painter.drawLine(centre, tip - along * head * 0.6);
    QPainterPath arrowHead;
    arrowHead.moveTo(tip);
    arrowHead.lineTo(tip - along * head + across * head * 0.6);
    arrowHead.lineTo(tip - along * head - across * head * 0.6);
    arrowHead.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.fillPath(arrowHead, c.foreground);
  }
  painter.restore();
}

QuarterCompass::QuarterCompass(QWidget* parent) : QWidget(parent) {
  installAccessible<QuarterCompass, AccessibleWithRole<QAccessible::Graphic>>();
  setAccessibleName(quarterCompassSentence(_hits));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void QuarterCompass::setHits(const QuarterHits& hits) {
  if (hits == _hits) return;
  _hits = hits;
  setAccessibleName(quarterCompassSentence(hits));
  // paintEvent does not compare counts or scale, so without this reset it would show the old
  // picture again.
  _pictureColors.reset();
  update();
}

void QuarterCompass::setScale(double scale) {
  if (scale == _scale) return;
  _scale = scale;
  _pictureColors.reset();
  update();
}

void QuarterCompass::paintEvent(QPaintEvent*) {
  const ColorsRef colors = ScoreboardColors::of(this);
  const qreal ratio = devicePixelRatioF();
  // The image is in device pixels but carries the ratio, so painting into it and drawing it both
  // use widget coordinates and it stays sharp.
  const QSize pixels = (QSizeF(size()) * ratio).toSize();
  if (_pictureColors != colors || _picture.size() != pixels || _picture.devicePixelRatio() != ratio) {
    _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    _picture.fill(Qt::transparent);
    // This painter ends with the block, before the image it paints on is drawn.
    QPainter p(&_picture);
    QuarterCompassPainter{colors, _hits, _scale}.paint(p, size());
    _pictureColors = colors;
  }
  QPainter p(this);
  p.drawImage(QPointF(0, 0), _picture);
}

void QuarterCompass::changeEvent(QEvent* event) {
  // No reset is needed: paintEvent notices the changed colours itself.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
