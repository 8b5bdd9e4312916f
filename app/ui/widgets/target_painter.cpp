#include "app/ui/widgets/target_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "app/ui/widgets/blurred_disc.h"
#include "app/ui/widgets/paint_layer.h"

namespace zentik {

namespace {

constexpr double centre = targetCentre;
constexpr double faceRadius = targetFaceRadius;
constexpr double shadowOffset = 14;
constexpr double shadowSigma = 24;

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

}  // namespace

double targetBackdropReach() {
  // The glows (sigma 16 and 4) and the halo (4 units larger, sigma 18) end
  // sooner than the shadow.
  return shadowOffset + blurredDiscReach * shadowSigma;
}

template <class Draw>
void TargetPainter::inDrawingSpace(QPainter& painter, QSizeF size, Draw draw) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF square = targetSquare(QRectF(QPointF(0, 0), size));
  painter.translate(square.topLeft());
  painter.scale(square.width() / targetDrawingSize, square.width() / targetDrawingSize);
  painter.setPen(Qt::NoPen);
  draw();
  painter.restore();
}

void TargetPainter::paint(QPainter& painter, QSizeF size) const {
  paintBackdrop(painter, size);
  if (elapsed && raw) paintFlash(painter, size, burstAt(*elapsed));
  paintMarkings(painter, size);
  paintZone(painter, size);
}

void TargetPainter::paintBackdrop(QPainter& painter, QSizeF size) const {
  inDrawingSpace(painter, size, [&] {
    const QPointF middle(centre, centre);
    // Beneath an opaque face the blurs would never be seen: they leave out
    // a disc one unit inside it, so that the face's anti-aliased edge still
    // blends with them. That is half of what they would cover.
    QRectF underFace;
    if (colors->face.alpha() == 255 && colors->faceHighlight.alpha() == 255 && colors->faceShade.alpha() == 255) {
      underFace = QRectF(middle, QSizeF()).adjusted(-faceRadius + 1, -faceRadius + 1, faceRadius - 1, faceRadius - 1);
    }
    fillBlurredDisc(painter, middle, faceRadius, colors->glow, 16, underFace);
    fillBlurredDisc(painter, middle, faceRadius, colors->rim, 4, underFace);
    fillBlurredDisc(painter, middle, 176, colors->halo, 18, underFace);
    fillBlurredDisc(painter, QPointF(centre, centre + shadowOffset), faceRadius, colors->shadow, shadowSigma,
                    underFace);

    // Lit from above: the gradient's centre sits 20.64 units above the face's.
    QRadialGradient face(QPointF(centre, centre - 20.64), faceRadius);
    face.setStops({{0.0, colors->faceHighlight}, {0.7, colors->face}, {1.0, colors->faceShade}});
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(middle, faceRadius, faceRadius);
    paintZoneMap(painter, false);
  });
}

void TargetPainter::paintFlash(QPainter& painter, QSizeF size, double alpha) const {
  inDrawingSpace(painter, size, [&] {
    painter.setBrush(withAlpha(colors->silk, alpha));
    painter.drawEllipse(QPointF(centre, centre), faceRadius, faceRadius);
  });
}

void TargetPainter::paintMarkings(QPainter& painter, QSizeF size) const {
  inDrawingSpace(painter, size, [&] {
    QLinearGradient litFromAbove(0, 0, 0, targetDrawingSize);
    litFromAbove.setColorAt(0, colors->silk);
    litFromAbove.setColorAt(1, colors->silkShade);
    for (const QPainterPath& mark : targetMarkings()) painter.fillPath(mark, litFromAbove);
    painter.fillPath(targetZonePath(0), litFromAbove);  // the centre dot
    paintZoneMap(painter, true);
  });
}

QColor zoneMapColor(const ScoreboardColors& colors, int hits, int most) {
  if (hits <= 0 || most <= 0) return Qt::transparent;
  const double t = most > 1 ? static_cast<double>(std::min(hits, most) - 1) / (most - 1) : 1.0;
  return lerpColor(colors.zoneMapLow, colors.zoneMapHigh, t);
}

void TargetPainter::paintZoneMap(QPainter& painter, bool centre) const {
  if (!zoneMap || dim <= 0) return;
  const int most = *std::max_element(zoneMap->begin(), zoneMap->end());
  for (std::size_t zone = centre ? 0 : 1; zone < (centre ? 1 : zoneMap->size()); ++zone) {
    if ((*zoneMap)[zone] <= 0) continue;
    const QColor tint = zoneMapColor(*colors, (*zoneMap)[zone], most);
    painter.fillPath(targetZonePath(static_cast<int>(zone)), withAlpha(tint, tint.alphaF() * dim));
  }
}

void TargetPainter::paintZone(QPainter& painter, QSizeF size) const {
  if (!raw || dim <= 0) return;
  inDrawingSpace(painter, size, [&] {
    const QPainterPath& zone = targetZonePath(*raw);
    const QRectF& bounds = targetZoneBounds(*raw);
    const double white = elapsed ? zoneWhitenessAt(*elapsed) : 0.0;
    const QColor top = withAlpha(lerpColor(colors->hit, colors->silk, white), dim);
    const QColor bottom = withAlpha(lerpColor(colors->hitShade, colors->silk, white), dim);
    if (top == bottom) {
      // All white (as in a shot's first frame): a plain fill costs less.
      painter.fillPath(zone, top);
    } else {
      QLinearGradient lit(bounds.center().x(), bounds.top(), bounds.center().x(), bounds.bottom());
      lit.setColorAt(0, top);
      lit.setColorAt(1, bottom);
      painter.fillPath(zone, lit);
    }
    if (elapsed) {
      for (Duration delay : {Duration(0), Duration(std::chrono::milliseconds(180))}) {
        const auto r = rippleAt(*elapsed, delay);
        if (!r) continue;
        const double outer = r->spread + r->width / 2;
        const double inner = std::max(r->spread - r->width / 2, 0.0);
        const QColor color = withAlpha(colors->hit, r->opacity * dim);
        if (const auto circles = zoneCircles(*raw)) {
          paintRippleAroundCircles(painter, circles->first, circles->second, inner, outer, color);
        } else {
          paintRippleInLayer(painter, zone, bounds, inner, outer, color);
        }
      }
    }
  });
}

void paintRippleInLayer(QPainter& painter, const QPainterPath& zone, const QRectF& bounds, double inner, double outer,
                        const QColor& color) {
  // Drawn opaque and laid over at the colour's alpha: one blend.
  QColor opaque = color;
  opaque.setAlpha(255);
  paintInLayer(painter, bounds.adjusted(-outer, -outer, outer, outer), color.alphaF(), [&](QPainter& l) {
    l.setRenderHint(QPainter::Antialiasing);
    QPen pen(opaque, 2 * outer, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    l.strokePath(zone, pen);
    l.setCompositionMode(QPainter::CompositionMode_Clear);
    if (inner > 0) {
      pen.setWidthF(2 * inner);
      l.strokePath(zone, pen);
    }
    l.fillPath(zone, Qt::black);
  });
}

void paintRippleAroundCircles(QPainter& painter, double innerRadius, double outerRadius, double inner, double outer,
                              const QColor& color) {
  // Stroking a circle of radius r w wide covers the annulus r - w/2 to
  // r + w/2, so what the layer would keep is one annulus outside the zone
  // and, for a ring, one inside its hole (never overlapping, as the band is
  // at most 10 units wide, the ring's own width). They are filled opaque
  // and anti-aliased in a layer laid over at the colour's alpha: for the big
  // rings far cheaper than stroking, or than filling them translucent
  // (paint_layer.h). Each annulus is a fill of its own: one path of all four
  // circles costs the rasterizer twice as much.
  const QPointF middle(centre, centre);
  QColor opaque = color;
  opaque.setAlpha(255);
  const double reach = outerRadius + outer + 1;
  paintInLayer(painter, QRectF(middle, QSizeF()).adjusted(-reach, -reach, reach, reach), color.alphaF(),
               [&](QPainter& l) {
                 l.setRenderHint(QPainter::Antialiasing);
                 auto annulus = [&](double from, double to) {
                   if (to <= from) return;
                   QPainterPath area;
                   area.setFillRule(Qt::OddEvenFill);
                   area.addEllipse(middle, to, to);
                   if (from > 0) area.addEllipse(middle, from, from);
                   l.fillPath(area, opaque);
                 };
                 annulus(outerRadius + inner, outerRadius + outer);
                 if (innerRadius > 0) annulus(std::max(0.0, innerRadius - outer), innerRadius - inner);
               });
}

double TargetPainter::reach() const {
  double reach = elapsed && raw && burstAt(*elapsed) > 0 ? faceRadius : 0.0;
  if (raw && dim > 0) {
    double outline = 0;
    if (const auto circles = zoneCircles(*raw)) {
      outline = circles->second;
    } else {
      const QRectF& b = targetZoneBounds(*raw);
      outline = std::hypot(std::max(std::abs(b.left() - centre), std::abs(b.right() - centre)),
                           std::max(std::abs(b.top() - centre), std::abs(b.bottom() - centre)));
    }
    double band = 0;
    for (Duration delay : {Duration(0), Duration(std::chrono::milliseconds(180))}) {
      if (!elapsed) break;
      if (const auto r = rippleAt(*elapsed, delay)) band = std::max(band, r->spread + r->width / 2);
    }
    reach = std::max(reach, outline + band);
  }
  return reach;
}

bool TargetPainter::sameBackdrop(const TargetPainter& other) const {
  return colors == other.colors && zoneMap == other.zoneMap && (!zoneMap || dim == other.dim);
}

bool TargetPainter::shouldRepaint(const TargetPainter& old) const {
  if (colors != old.colors || raw != old.raw || dim != old.dim || zoneMap != old.zoneMap) return true;
  return elapsed != old.elapsed;
}

}  // namespace zentik
