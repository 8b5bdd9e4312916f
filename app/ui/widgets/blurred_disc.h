#pragma once
// A disc blurred by a normal Gaussian, painted without blurring pixels.

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace zentik {

// How far beyond its edge a blurred disc shows, in sigmas (its coverage has
// fallen below 1e-4 there).
inline constexpr double blurredDiscReach = 4;

// Fills the disc at `centre` of `radius` with `color` blurred by a normal
// Gaussian of `sigma`, all in the painter's current coordinates. A blurred
// disc is radially symmetric with a known profile, so this is one radial
// gradient whose stops follow that profile: exact to a fraction of a level
// and far cheaper than blurring pixels. The ellipse in `hidden`, which must
// lie inside the blur and will be covered by something opaque, is left out.
void fillBlurredDisc(QPainter& painter, QPointF centre, double radius, const QColor& color, double sigma,
                     const QRectF& hidden = QRectF());

}  // namespace zentik
