#pragma once
// The drawn target with the zone of the last shot lit, and its new-shot
// animation.
//
// All geometry lives in a 344 x 344 drawing space (centre (172, 172), face
// radius 172) that is scaled to fit the shorter side of the box and centred
// in it. The outline of every zone, the printed markings and the centre dot
// are path data parsed once.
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
//
// TargetView is the widget: it owns layout (a square drawing centred in
// whatever box it gets), the animator and the caches. The blurred backdrop
// reaches well beyond the face, and a widget cannot paint outside itself, so
// the view can be made larger than the target's box by a "bleed" on each
// side: the target stays centred in the box, and the blur fades out over
// the bleed instead of stopping at the box's edge. It repaints only when
// the painter of the next frame differs (shouldRepaint): a new theme, zone or
// dimming, or a new animation time; all but a new theme only as far as the
// two frames reach over the backdrop (reach()). The resting picture and the backdrop
// (kept from one shot to the next) are painted once into images and reused.
// Those images start from the theme's background, so the view is opaque and
// nothing beneath it is painted while it animates.

#include <QColor>
#include <QImage>
#include <QMargins>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>
#include <QSizeF>
#include <QWidget>
#include <array>
#include <optional>
#include <utility>

#include "app/service/scoreboard.h"
#include "app/ui/new_shot_animation.h"
#include "app/ui/theme.h"

class QPainter;

namespace zentik {

inline constexpr double targetDrawingSize = 344;

// The outline of the zone with raw code 0 to 24 (as TargetZone::fromRaw
// numbers them), in drawing space.
const QPainterPath& targetZonePath(int raw);

// How far the backdrop reaches outside the face (the drop shadow's blur
// below its offset), in drawing units.
double targetBackdropReach();
// The square the target is drawn in, centred in `box`.
QRectF targetSquare(const QRectF& box);

// Fills the disc at `centre` of `radius` with `color` blurred by a normal
// Gaussian of `sigma`, all in the painter's current coordinates. A blurred
// disc is radially symmetric with a known profile, so this is one radial
// gradient whose stops follow that profile: exact to a fraction of a level
// and far cheaper than blurring pixels. The ellipse in `hidden`, which must
// lie inside the blur and will be covered by something opaque, is left out.
void fillBlurredDisc(QPainter& painter, QPointF centre, double radius, const QColor& color, double sigma,
                     const QRectF& hidden = QRectF());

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
// filled directly, at a fraction of the cost for the big rings.
void paintRippleAroundCircles(QPainter& painter, double innerRadius, double outerRadius, double inner, double outer,
                              const QColor& color);
// The inner and outer radius of a zone bounded by circles, none for a quarter.
std::optional<std::pair<double, double>> zoneCircles(int raw);

// Paints frames the way the view does, from cached images: the resting
// picture while nothing moves; during the animation the backdrop, or for
// the first frame of a shot (the one a user waits for) the backdrop with
// the flash at its start and the markings already on it, which a later
// frame of the animation prepares for the next shot. Caches are kept per
// size, bleed, pixel ratio and colour set. `size` is the whole area
// painted, all of it covered (the images start from the colour set's
// background); the target is centred in it less `bleed`.
class TargetFrameCache {
 public:
  // `area`: the part that needs painting, in the painter's coordinates (a
  // paint event's region); none for all of it.
  void paint(QPainter& painter, QSize size, qreal pixelRatio, const TargetPainter& frame, QMargins bleed = {},
             const QRegion& area = {});

 private:
  struct Place {
    QSize size;
    QMargins bleed;
    qreal ratio = 0;
    bool operator==(const Place&) const = default;
  };
  struct Cached {
    QImage image;
    std::optional<TargetPainter> painter;  // what the image shows
    Place place;
    // Whether it shows `p` at `at`; of `p` only its colour set unless `exactly`.
    bool holds(const TargetPainter& p, const Place& at, bool exactly) const;
  };
  // Makes `cache` from the backdrop with `draw(painter, box)` over it.
  template <class Draw>
  void makeFromBackdrop(Cached& cache, const TargetPainter& frame, const Place& at, Draw draw);
  void paintFlash(QPainter& painter, const TargetPainter& frame, const Place& at, double alpha);

  Cached _backdrop;
  Cached _resting;
  Cached _start;  // what a shot's first frame starts from
  QImage _flash;  // the flash at full strength, over the target's box only
  QColor _flashColor;
};

class TargetView : public QWidget {
 public:
  explicit TargetView(QWidget* parent = nullptr);

  void setShot(const std::optional<Shot>& shot);
  // The link is not live: the zone map, the lit zone and its ripples fade to 45 %.
  void setDimmed(bool dimmed);
  // The hits the zones are tinted by; none shows no map.
  void setZoneMap(const std::optional<ZoneHits>& hits);
  // The space on each side of the target's box that the view covers for the
  // backdrop's blur to fade out in.
  void setBleed(QMargins bleed);
  QMargins bleed() const { return _bleed; }
  // The target's box in the view's coordinates: its rectangle less the bleed.
  QRect targetBox() const { return rect().marginsRemoved(_bleed); }
  // The bleed a view needs around a target's `box` for the whole of the
  // backdrop's blur, as far as `bounds` (the parent's rectangle, in the same
  // coordinates as `box`) leaves room: the view's geometry is then
  // box.marginsAdded(bleed).
  static QMargins bleedFor(const QRect& box, const QRect& bounds);

  // The painter of the frame to show now.
  TargetPainter framePainter() const;
  const NewShotAnimator& animator() const { return _animator; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {344, 344}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Schedules a repaint if the frame to show differs from the one last asked for.
  void refresh();

  std::optional<Shot> _shot;
  bool _dimmed = false;
  std::optional<ZoneHits> _zoneMap;
  QMargins _bleed;
  NewShotAnimator _animator;
  std::optional<TargetPainter> _requested;
  TargetFrameCache _cache;
};

}  // namespace zentik
