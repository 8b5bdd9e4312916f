#include "app/ui/widgets/target_view.h"

#include <QAccessibleWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ui/widgets/frame_tween.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

// --- cached frames -------------------------------------------------------------

namespace {

QSizeF boxOf(QSize size, QMargins bleed) { return QRect(QPoint(0, 0), size).marginsRemoved(bleed).size(); }

// Lays `image` over `area` one rectangle at a time: clipped to a rectangle
// it is copied row by row, clipped to a region of several it would be
// composited span by span (and handed out to helper threads, which a busy
// machine keeps waiting).
void layOver(QPainter& painter, const QImage& image, const QRegion& area) {
  if (area.rectCount() <= 1) return painter.drawImage(QPointF(0, 0), image);
  for (const QRect& r : area) {
    painter.save();
    painter.setClipRect(r);
    painter.drawImage(QPointF(0, 0), image);
    painter.restore();
  }
}

// The parts of `layer` where anything is painted, in strips of rows, each
// strip cut where it is clear for a stretch (a ring's hole).
// Only `within` is looked at.
template <class Piece>
std::vector<Piece> piecesOf(const QImage& layer, const QRect& within) {
  constexpr int strip = 32, gap = 32;
  std::vector<Piece> pieces;
  std::vector<bool> used(static_cast<std::size_t>(layer.width()));
  for (int top = within.top(); top <= within.bottom(); top += strip) {
    const int rows = std::min(strip, within.bottom() + 1 - top);
    std::fill(used.begin(), used.end(), false);
    for (int y = top; y < top + rows; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
      for (int x = within.left(); x <= within.right(); ++x) {
        if (line[x]) used[static_cast<std::size_t>(x)] = true;
      }
    }
    for (int x = within.left(); x <= within.right();) {
      if (!used[static_cast<std::size_t>(x)]) {
        ++x;
        continue;
      }
      int end = x + 1, clear = 0;
      for (int i = end; i <= within.right() && clear < gap; ++i) {
        if (used[static_cast<std::size_t>(i)]) {
          end = i + 1;
          clear = 0;
        } else {
          ++clear;
        }
      }
      pieces.push_back({QPoint(x, top), layer.copy(x, top, end - x, rows)});
      x = end;
    }
  }
  return pieces;
}

}  // namespace

bool TargetFrameCache::Cached::holds(const TargetPainter& p, const Place& at, bool exactly) const {
  if (!painter || place != at) return false;
  // The backdrop (and a first frame made from it) holds the zone map too, at
  // the dimming of the moment.
  if (!exactly) return p.sameBackdrop(*painter);
  return !p.shouldRepaint(*painter);
}

template <class Draw>
void TargetFrameCache::makeFromBackdrop(Cached& cache, const TargetPainter& frame, const Place& at, Draw draw) {
  cache.image = _backdrop.image.copy();
  QPainter p(&cache.image);
  p.translate(at.bleed.left(), at.bleed.top());
  draw(p, boxOf(at.size, at.bleed));
  cache.painter = frame;
  cache.place = at;
}

void TargetFrameCache::paintFlash(QPainter& painter, const TargetPainter& frame, const Place& at, double alpha) {
  // The face's disc in silk at a falling opacity: one image laid over at that
  // opacity costs far less than filling the disc afresh.
  const QSizeF box = boxOf(at.size, at.bleed);
  const QSize pixels = (box * at.ratio).toSize();
  if (_flash.size() != pixels || _flashColor != frame.colors->silk) {
    _flash = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _flash.setDevicePixelRatio(at.ratio);
    _flash.fill(Qt::transparent);
    QPainter p(&_flash);
    frame.paintFlash(p, box, 1.0);
    _flashColor = frame.colors->silk;
  }
  painter.save();
  painter.setOpacity(alpha);
  painter.drawImage(QPointF(0, 0), _flash);
  painter.restore();
}

void TargetFrameCache::makeBackdrop(const TargetPainter& frame, const Place& at) {
  if (_backdrop.holds(frame, at, false)) return;
  // The image covers the bleed too: the backdrop's blur fades out there.
  // It starts from the theme's background and covers every device pixel
  // of the view, so that the view is opaque and what lies beneath it is
  // never painted. Opaque, it is copied rather than blended.
  const QSizeF pixels = QSizeF(at.size) * at.ratio;
  QImage image(QSize(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height()))),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(at.ratio);
  image.fill(frame.colors->background);
  {
    QPainter p(&image);
    p.translate(at.bleed.left(), at.bleed.top());
    frame.paintBackdrop(p, boxOf(at.size, at.bleed));
  }
  if (frame.colors->background.alpha() == 255) image.reinterpretAsFormat(QImage::Format_RGB32);
  _backdrop = {std::move(image), frame, at};
}

void TargetFrameCache::makeStart(const TargetPainter& frame, const Place& at) {
  if (_start.holds(frame, at, false)) return;
  makeFromBackdrop(_start, frame, at, [&](QPainter& p, QSizeF box) {
    paintFlash(p, frame, at, burstAt(Duration(0)));
    frame.paintMarkings(p, box);
  });
}

void TargetFrameCache::makeLitZones(const TargetPainter& frame, const Place& at) {
  if (_lit && _lit->colors == frame.colors && _lit->place == at) return;
  // Each zone painted alone on a clear layer of the view's size, with the
  // painter set up as for the view, as a first frame paints it.
  const QSizeF pixels = QSizeF(at.size) * at.ratio;
  QImage layer(QSize(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height()))),
               QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(at.ratio);
  layer.fill(Qt::transparent);
  const QRectF square = targetSquare(QRectF(QPointF(at.bleed.left(), at.bleed.top()), boxOf(at.size, at.bleed)));
  const double units = square.width() / targetDrawingSize;
  LitZones lit{{}, frame.colors, at};
  for (std::size_t raw = 0; raw < lit.zones.size(); ++raw) {
    // The zone and its ripple (5 units beyond its outline at the start) lie
    // within its bounds grown by 6 units.
    const QRectF bounds = targetZoneBounds(static_cast<int>(raw)).adjusted(-6, -6, 6, 6);
    const QRectF logical(square.topLeft() + bounds.topLeft() * units, bounds.size() * units);
    const QRect reach =
        QRectF(logical.topLeft() * at.ratio, logical.size() * at.ratio).toAlignedRect().adjusted(-1, -1, 1, 1) &
        layer.rect();
    {
      QPainter p(&layer);
      p.translate(at.bleed.left(), at.bleed.top());
      TargetPainter{frame.colors, static_cast<int>(raw), 1.0, Duration(0)}.paintZone(p, boxOf(at.size, at.bleed));
    }
    lit.zones[raw] = piecesOf<Piece>(layer, reach);
    for (int y = reach.top(); y <= reach.bottom(); ++y) {
      std::fill_n(reinterpret_cast<QRgb*>(layer.scanLine(y)) + reach.left(), reach.width(), QRgb(0));
    }
  }
  _lit = std::move(lit);
}

void TargetFrameCache::prepare(QSize size, qreal ratio, const TargetPainter& frame, QMargins bleed) {
  const Place at{size, bleed, ratio};
  makeBackdrop(frame, at);
  makeStart(frame, at);
  makeLitZones(frame, at);
}

void TargetFrameCache::paint(QPainter& painter, QSize size, qreal ratio, const TargetPainter& frame, QMargins bleed,
                             const QRegion& area) {
  const Place at{size, bleed, ratio};
  makeBackdrop(frame, at);

  if (!frame.elapsed) {
    if (!_resting.holds(frame, at, true)) {
      makeFromBackdrop(_resting, frame, at, [&](QPainter& p, QSizeF box) {
        frame.paintMarkings(p, box);
        frame.paintZone(p, box);
      });
    }
    layOver(painter, _resting.image, area);
    return;
  }

  const bool first = frame.raw && *frame.elapsed == Duration(0);
  if (first && _start.holds(frame, at, false)) {
    layOver(painter, _start.image, area);
  } else {
    layOver(painter, _backdrop.image, area);
    painter.save();
    painter.translate(bleed.left(), bleed.top());
    if (const double flash = burstAt(*frame.elapsed); frame.raw && flash > 0) paintFlash(painter, frame, at, flash);
    frame.paintMarkings(painter, boxOf(size, bleed));
    painter.restore();
  }
  if (first && frame.dim == 1 && _lit && _lit->colors == frame.colors && _lit->place == at) {
    for (const Piece& piece : _lit->zones.at(static_cast<std::size_t>(*frame.raw))) {
      painter.drawImage(QPointF(piece.at) / ratio, piece.image);
    }
  } else {
    painter.save();
    painter.translate(bleed.left(), bleed.top());
    frame.paintZone(painter, boxOf(size, bleed));
    painter.restore();
  }

  // A later frame of the animation has time to spare: it prepares the next
  // shot's first frame.
  if (!first && frame.raw) makeStart(frame, at);
}

// --- the view -----------------------------------------------------------------

namespace {

// What assistive technology is told is the target: its box, not the space
// around it that the backdrop fades out in.
class TargetAccessible : public QAccessibleWidget {
 public:
  explicit TargetAccessible(TargetView* view) : QAccessibleWidget(view) {}
  QRect rect() const override {
    const auto* view = static_cast<const TargetView*>(widget());
    const QRect box = view->targetBox();
    return {view->mapToGlobal(box.topLeft()), box.size()};
  }
};

}  // namespace

TargetView::TargetView(QWidget* parent) : QWidget(parent), _animator([this] { refresh(); }) {
  installAccessible<TargetView, TargetAccessible>();
  setAccessibleName(QStringLiteral("Target"));
  // Every frame covers the whole view with the theme's background first, so
  // what lies beneath (the screen's background) is not painted again for
  // each frame of the animation.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TargetView::setShot(const std::optional<Shot>& shot) {
  _shot = shot;
  _animator.setTrigger(shot ? std::optional<std::int64_t>(shot->count) : std::nullopt);
  refresh();
}

void TargetView::setDimmed(bool dimmed) {
  _dimmed = dimmed;
  refresh();
}

void TargetView::setBleed(QMargins bleed) {
  if (bleed == _bleed) return;
  _bleed = bleed;
  update();
}

QMargins TargetView::bleedFor(const QRect& box, const QRect& bounds) {
  const QRectF square = targetSquare(box);
  const double reach = square.width() / targetDrawingSize * targetBackdropReach();
  const QRect view = (box | square.adjusted(-reach, -reach, reach, reach).toAlignedRect()) & bounds;
  return {box.left() - view.left(), box.top() - view.top(), view.right() - box.right(), view.bottom() - box.bottom()};
}

TargetPainter TargetView::framePainter() const {
  return TargetPainter{ScoreboardColors::of(this), _shot ? std::optional<int>(_shot->raw) : std::nullopt,
                       _dimmed ? 0.45 : 1.0, _animator.elapsed(), _zoneMap};
}

void TargetView::setZoneMap(const std::optional<ZoneHits>& hits) {
  _zoneMap = hits;
  refresh();
}

void TargetView::refresh() {
  // A hidden view paints nothing (and may not be under a theme yet); being
  // shown paints it afresh.
  if (!isVisible()) {
    _requested.reset();
    return;
  }
  TargetPainter next = framePainter();
  if (!_requested || next.shouldRepaint(*_requested)) {
    // With the same backdrop, a frame of the animation, another zone or the
    // dimming change only what the two frames paint over the backdrop, not
    // the backdrop's blur around it.
    if (_requested && next.sameBackdrop(*_requested)) {
      const QRectF square = targetSquare(targetBox());
      const double units = square.width() / targetDrawingSize;
      const double beyond = units * (std::max(next.reach(), _requested->reach()) - targetDrawingSize / 2) + 1;
      update(square.adjusted(-beyond, -beyond, beyond, beyond).toAlignedRect());
    } else {
      update();
    }
  }
  _requested = std::move(next);
}

void TargetView::paintEvent(QPaintEvent* event) {
  const TargetPainter frame = framePainter();
  QPainter painter(this);
  _cache.paint(painter, size(), devicePixelRatioF(), frame, _bleed, event->region());
  _requested = frame;
  if (!frame.elapsed) prepareSoon();
}

void TargetView::prepareSoon() {
  // At rest the next frame to wait for is a shot's first: what it starts
  // from is made now rather than when the shot comes (the first shot after
  // the start or a change of size or theme), a moment after this frame, so
  // that the window's first frames at the start come out first.
  if (_preparing) return;
  _preparing = true;
  QTimer::singleShot(newShotPreparationDelay, this, [this] {
    _preparing = false;
    if (isVisible()) _cache.prepare(size(), devicePixelRatioF(), framePainter(), _bleed);
  });
}

void TargetView::changeEvent(QEvent* event) {
  // A theme installed above sends a palette change: the colour set may be new.
  if (event->type() == QEvent::PaletteChange) refresh();
  QWidget::changeEvent(event);
}

void TargetView::showEvent(QShowEvent* event) {
  _animator.setFramePeriod(FrameTween::displayFramePeriod(screen()));
  QWidget::showEvent(event);
}

}  // namespace zentik
