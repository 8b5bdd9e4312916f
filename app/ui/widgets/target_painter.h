#pragma once
// The drawn target with the zone of the last shot lit, frame by frame (its
// geometry and outlines are in target_drawing.h).
//
// TargetPainter is one frame as a value: built from plain inputs, it paints
// into any QPainter, in this order:
//   the backdrop - two white glows on the edge (sigma 16 and 4), a halo
//     (radius 176, sigma 18), a drop shadow 14 units down (sigma 24), all
//     Gaussian-blurred discs, then the face's radial gradient, lit from above
//     the centre, and on it the zone map: every zone hit in the series or
//     session tinted by its number of hits;
//   the overlay - the white flash of a new shot, the markings and centre dot
//     in a top-to-bottom silk gradient, the centre's tint of the zone map
//     (the dot is the centre zone itself), the lit zone in the hit gradient
//     blinking to white, and two ripples leaving the zone's outline 180 ms
//     apart. The map, the zone and the ripples are drawn at `dim` opacity
//     (0.45 while the link is not live); the flash is not dimmed.
// The map lies in the backdrop because the animation repaints only the
// overlay on every frame: tinting all 25 zones anew would cost a frame at
// 1920 x 1080 several milliseconds.

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>

#include "app/ui/new_shot_animation.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/target_drawing.h"

class QPainter;

namespace zentik {

// How far the backdrop reaches outside the face (the drop shadow's blur
// below its offset), in drawing units.
double targetBackdropReach();

// Hits per zone, by raw code 0 to 24.
using ZoneHits = std::array<int, 25>;

struct TargetPainter {
  ColorsRef colors;
  std::optional<int> raw;            // the shot's zone code; none without a shot
  double dim = 1.0;                  // opacity of the map, the lit zone and its ripples
  std::optional<Duration> elapsed;   // time into the new-shot animation; none at rest
  std::optional<ZoneHits> zoneMap = std::nullopt;  // the hits to tint the zones by; none: no map

  void paint(QPainter& painter, QSizeF size) const;
  // Its parts, in the order paint() lays them: what does not change during
  // the animation; the flash (the face's disc in silk at `alpha`); the
  // printed markings; the lit zone with its ripples.
  void paintBackdrop(QPainter& painter, QSizeF size) const;
  void paintFlash(QPainter& painter, QSizeF size, double alpha) const;
  void paintMarkings(QPainter& painter, QSizeF size) const;
  void paintZone(QPainter& painter, QSizeF size) const;

  // Whether a frame painted by `old` is out of date.
  bool shouldRepaint(const TargetPainter& old) const;
  // Whether `other` paints the same backdrop (theme and zone map).
  bool sameBackdrop(const TargetPainter& other) const;
  // How far from the centre, in drawing units, the frame paints anything
  // over the backdrop and the markings: the flash covers the face, the lit
  // zone and its ripples reach beyond its outline.
  double reach() const;

 private:
  // Sets up `painter` for drawing space within `size`; restores it after.
  template <class Draw>
  void inDrawingSpace(QPainter& painter, QSizeF size, Draw draw) const;
  // In drawing space: the centre's tint, or every other zone's.
  void paintZoneMap(QPainter& painter, bool centre) const;
};

// The colour a zone with `hits` is tinted in when the most-hit zone has
// `most`: zoneMapLow for one hit, zoneMapHigh for the most, evenly between;
// transparent for none.
QColor zoneMapColor(const ScoreboardColors& colors, int hits, int most);

// One ripple: the band from `inner` to `outer` units outside the zone's
// outline, in `color`. In general it is a stroke `outer` wide each side of
// the outline with a stroke `inner` wide and the zone itself cleared out of
// it, in a layer of its own (an image at the device's resolution laid over
// the picture), so that the clearing cuts only the ripple.
void paintRippleInLayer(QPainter& painter, const QPainterPath& zone, const QRectF& bounds, double inner, double outer,
                        const QColor& color);
// The same band for a zone whose outline is circles round the centre (the
// centre dot, radii 0 and 10, and the whole rings): the annuli it leaves,
// filled at once, at a fraction of the cost for the big rings.
void paintRippleAroundCircles(QPainter& painter, double innerRadius, double outerRadius, double inner, double outer,
                              const QColor& color);

}  // namespace zentik
