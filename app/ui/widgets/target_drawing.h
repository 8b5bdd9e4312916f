#pragma once
// The target as drawn: its geometry and the outlines of its zones and
// markings.
//
// All of it lives in a 344 x 344 drawing space (centre (172, 172), face
// radius 172) that is scaled to fit the shorter side of a box and centred in
// it. The outline of every zone and the printed markings are path data
// parsed once. Which ring a zone code is belongs to TargetZone; this keeps
// only how a ring is drawn.

#include <QPainterPath>
#include <QRectF>
#include <array>
#include <optional>
#include <utility>

namespace zentik {

inline constexpr double targetDrawingSize = 344;
inline constexpr double targetCentre = 172;  // both coordinates of the face's centre
inline constexpr double targetFaceRadius = 172;

// The square the target is drawn in, centred in `box`.
QRectF targetSquare(const QRectF& box);

// The outline of the zone with raw code 0 to 24 (as TargetZone::fromRaw
// numbers them), in drawing space; code 0, the centre zone, is also the
// printed centre dot.
const QPainterPath& targetZonePath(int raw);
// Its bounding rectangle.
const QRectF& targetZoneBounds(int raw);
// The printed markings: a pointer at 12 o'clock and a ring broken every 45°.
const std::array<QPainterPath, 9>& targetMarkings();

// The inner and outer radius of a zone bounded by circles, none for a quarter.
std::optional<std::pair<double, double>> zoneCircles(int raw);

}  // namespace zentik
