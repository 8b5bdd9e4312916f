#pragma once
// The drawn target with the zone of the last shot lit, and its new-shot
// animation: the widget and the cache of its frames. What a frame paints is
// TargetPainter (target_painter.h).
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

#include <QImage>
#include <QMargins>
#include <QRegion>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "app/service/scoreboard.h"
#include "app/ui/new_shot_animation.h"
#include "app/ui/widgets/target_painter.h"

class QPainter;

namespace zentik {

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
  // Makes, ahead of the next shot, the images its first frame is painted
  // from (the backdrop and what the flash starts from, for frames with the
  // colour set and zone map of `frame`); nothing if they are there already.
  void prepare(QSize size, qreal pixelRatio, const TargetPainter& frame, QMargins bleed = {});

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
  void makeBackdrop(const TargetPainter& frame, const Place& at);
  void makeStart(const TargetPainter& frame, const Place& at);
  // Makes the lit zones of first frames at full strength for the colour set
  // of `frame`, unless they are there.
  void makeLitZones(const TargetPainter& frame, const Place& at);
  void paintFlash(QPainter& painter, const TargetPainter& frame, const Place& at, double alpha);

  Cached _backdrop;
  Cached _resting;
  Cached _start;  // what a shot's first frame starts from
  QImage _flash;  // the flash at full strength, over the target's box only
  // Every zone as a shot's first frame lights it (the white zone and the
  // first ripple round it, not dimmed), ready to lay over the start: filling
  // a big ring and its ripple afresh costs that frame over a millisecond.
  // Only the pieces of the view where a zone paints anything are kept, in
  // device pixels: 3.4 MB for all 25 in a view of 864 x 760, growing with
  // the target's area. Made by prepare() (some 13 ms), for one colour set
  // and place; a dimmed first frame paints its zone afresh.
  struct Piece {
    QPoint at;
    QImage image;
  };
  struct LitZones {
    std::array<std::vector<Piece>, 25> zones;
    ColorsRef colors;
    Place place;
  };
  std::optional<LitZones> _lit;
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
  // Once the event loop has time after this paint: prepares the next shot's
  // first frame.
  void prepareSoon();

  std::optional<Shot> _shot;
  bool _dimmed = false;
  std::optional<ZoneHits> _zoneMap;
  QMargins _bleed;
  NewShotAnimator _animator;
  std::optional<TargetPainter> _requested;
  TargetFrameCache _cache;
  bool _preparing = false;
};

}  // namespace zentik
