#include "app/ui/widgets/score_readout.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "app/ui/widgets/paint_layer.h"
#include "platform/qt/accessible_factory.h"

namespace zentik {

namespace {

constexpr Duration fadeLength = std::chrono::milliseconds(450);
constexpr double silentOpacity = 0.45;
// The numerals' design size (scoreStyle) and the pop's pivot below their centre.
constexpr double numeralSize = 480;
constexpr double popPivotBelowCentre = 40;

// Losing the live link dims a score on show but does not remove it.
double opacityFor(HubLink link) { return link == HubLink::live ? 1.0 : silentOpacity; }

// `line` at `opacity`: below full opacity drawn opaque in a layer of its own
// and laid over at the opacity, which costs the numerals a tenth of a
// translucent fill (paint_layer.h).
void paintLine(QPainter& painter, const ShapedLine& line, QPointF topLeft, double opacity,
               const std::vector<QColor>& colors) {
  if (opacity >= 1) return line.paint(painter, topLeft, colors);
  if (opacity <= 0) return;
  // The glyphs' ink may stand out of the line's box (accents, overhangs).
  const double margin = line.height() / 4;
  const QRectF ink = QRectF(topLeft, QSizeF(line.width(), line.height())).adjusted(-margin, -margin, margin, margin);
  paintInLayer(painter, ink, opacity, [&](QPainter& layer) { line.paint(layer, topLeft, colors); });
}

// Pads with a zero to at least two digits: 5 becomes "05".
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Time of day as "09:05:03" (local time).
QString clockText(WallTime time) {
  const LocalDateTime t = toLocal(time);
  return twoDigits(t.hour) + QLatin1Char(':') + twoDigits(t.minute) + QLatin1Char(':') + twoDigits(t.second);
}

}  // namespace

// The switch has no default, so compilers can warn when a quarter is added; the return after it
// covers values outside the enum.
QString quarterName(TargetQuarter quarter) {
  switch (quarter) {
    case TargetQuarter::top:
      return QStringLiteral("Top");
    case TargetQuarter::left:
      return QStringLiteral("Left");
    case TargetQuarter::bottom:
      return QStringLiteral("Bottom");
    case TargetQuarter::right:
      return QStringLiteral("Right");
  }
  return {};
}

std::optional<QString> quarterText(const TargetZone& zone) {
  // Ring 0 is tested first, so a quarter set on a centre hit is ignored.
  if (zone.ring == 0) return QStringLiteral("Centre");
  if (zone.quarter) return quarterName(*zone.quarter);
  return std::nullopt;
}

// "Score 9, Left", or just "Score 9" when the zone has no quarter to name. This becomes the
// widget's accessible name.
QString scoreLabel(const Shot& shot) {
  QString label = QStringLiteral("Score ") + QString::number(shot.score());
  if (const auto q = quarterText(shot.zone)) label += QStringLiteral(", ") + *q;
  return label;
}

// Returned in two pieces so that the number can light up on a new shot while the time keeps its
// colour.
ShotLineText shotLineText(const Shot& shot) {
  return {QStringLiteral("Shot ") + QString::number(shot.number), QStringLiteral("  \u00B7  ") + clockText(shot.time)};
}

ReadoutHint readoutHint(HubLink link, bool foreignDeviceAttached) {
  switch (link) {
    case HubLink::searching:
      // A foreign device matters only while searching; in the other states the link decides alone.
      if (foreignDeviceAttached) return {icons::usbOff, QStringLiteral("This device does not send Zentik Hub scores")};
      return {icons::usb, QStringLiteral("Plug in the Zentik Hub")};
    case HubLink::waitingForPad:
      return {icons::bluetoothSearching, QStringLiteral("Turn on the Target Pad")};
    case HubLink::live:
      return {icons::adjust, QStringLiteral("Waiting for the first shot")};
  }
  return {icons::usb, {}};
}

// --- painting -----------------------------------------------------------------

const ScoreReadoutPainter::Lines& ScoreReadoutPainter::_linesFor(const ColorsRef& colors, const Shot& shot,
                                                               double scale) {
  // Shaping is costly next to painting, so the lines are kept until the key changes. The colours
  // are left out of it because _paintScore passes a colour for each line it draws; a theme change
  // therefore needs no new shaping. Whatever else comes to affect the text or its size has to join
  // the key.
  const Key key{shot.number, shot.count, shot.score(), shot.time, shot.zone.quarter, scale};
  if (_key && *_key == key) return _lines;
  const ScoreboardColors& c = *colors;
  const TextStyle shotStyle = brandStyle(c.muted, 400, 18 * scale, {.tabular = true});
  _lines.number = ShapedLine(QString::number(shot.score()), scoreStyle(c.foreground));
  // Used for its width only: it keeps a one-digit score from being scaled up beyond the size of a
  // two-digit one.
  _lines.placeholder = ShapedLine(QStringLiteral("88"), scoreStyle(Qt::transparent));
  _lines.quarter = ShapedLine(quarterText(shot.zone).value_or(QString()),
                              brandStyle(c.accent, 600, 24 * scale, {.letterSpacing = 0.5}));
  const ShotLineText text = shotLineText(shot);
  // Two runs in one line, so that painting can colour them separately.
  _lines.shotLine = ShapedLine({{text.number, shotStyle}, {text.time, shotStyle}});
  _key = key;
  return _lines;
}

ScoreLayout ScoreReadoutPainter::layout(QSizeF size, const ColorsRef& colors, const Shot& shot, double scale) {
  const Lines& l = _linesFor(colors, shot, scale);
  ScoreLayout out;
  const double w = size.width();
  const double numberArea = std::max(0.0, size.height() - l.quarter.height() - 4 - l.shotLine.height());
  // The number, with "88" behind it, fitted into 72 % of its area's height.
  const double boxHeight = numberArea * 0.72;
  const double numberWidth = std::max(l.placeholder.width(), l.number.width());
  // The tighter of width and height decides; a box with no room left gives 0, not a negative
  // scale.
  out.numberScale = std::max(0.0, std::min(w / numberWidth, boxHeight / numeralSize));
  const QSizeF fitted(numberWidth * out.numberScale, numeralSize * out.numberScale);
  out.numberBox = QRectF(QPointF((w - fitted.width()) / 2, (numberArea - fitted.height()) / 2), fitted);
  out.quarterLine = QRectF((w - l.quarter.width()) / 2, numberArea, l.quarter.width(), l.quarter.height());
  out.shotLine = QRectF((w - l.shotLine.width()) / 2, numberArea + l.quarter.height() + 4, l.shotLine.width(),
                        l.shotLine.height());
  return out;
}

void ScoreReadoutPainter::prepare(const ColorsRef& colors, double scale) {
  // A shot with a quarter and a two-digit number, so that every line is set.
  const Shot sample{10, 10, 1, TargetZone::fromRaw(1), WallTime{}};
  const Lines& l = _linesFor(colors, sample, scale);
  // The small lines' glyphs go into the glyph cache the window's painter
  // shares; the numerals are too large for it and are drawn from outlines.
  QImage scratch(QSize(static_cast<int>(std::ceil(std::max(l.quarter.width(), l.shotLine.width()))) + 1,
                       static_cast<int>(std::ceil(l.quarter.height() + l.shotLine.height())) + 1),
                 QImage::Format_ARGB32_Premultiplied);
  scratch.fill(Qt::transparent);
  QPainter p(&scratch);
  p.setRenderHint(QPainter::Antialiasing);
  l.quarter.paint(p, QPointF(0, 0));
  l.shotLine.paint(p, QPointF(0, l.quarter.height()));
}

void ScoreReadoutPainter::paint(QPainter& painter, QSizeF size, const ColorsRef& colors,
                                const ScoreReadoutFrame& frame) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // _paintScore dereferences the shot, so it may only be reached through this test.
  if (frame.values.shot) {
    _paintScore(painter, size, colors, frame);
  } else {
    _paintHint(painter, size, colors, frame.values);
  }
  painter.restore();
}

void ScoreReadoutPainter::_paintScore(QPainter& painter, QSizeF size, const ColorsRef& colors,
                                     const ScoreReadoutFrame& frame) {
  const Shot& shot = *frame.values.shot;
  const ScoreboardColors& c = *colors;
  const ScoreLayout at = layout(size, colors, shot, frame.values.scale);
  const Lines& l = _lines;
  const ScorePop pop = frame.elapsed ? scorePopAt(*frame.elapsed) : ScorePop{0, 1, 1};
  const double tick = frame.elapsed ? shotTickAt(*frame.elapsed) : 0;

  // The number in its own design units (numerals at 480, "88" wide), popped
  // about a point 40 units below its centre.
  painter.save();
  painter.translate(at.numberBox.topLeft());
  painter.scale(at.numberScale, at.numberScale);
  const double unitsWide = at.numberBox.width() / std::max(at.numberScale, 1e-9);
  const QPointF pivot(unitsWide / 2, numeralSize / 2 + popPivotBelowCentre);
  painter.translate(pivot);
  painter.scale(pop.scale, pop.scale);
  painter.translate(-pivot);
  paintLine(painter, l.number, QPointF((unitsWide - l.number.width()) / 2, 0), frame.opacity * pop.opacity,
            {lerpColor(c.foreground, c.hit, pop.tint)});
  painter.restore();

  paintLine(painter, l.quarter, at.quarterLine.topLeft(), frame.opacity, {c.accent});
  paintLine(painter, l.shotLine, at.shotLine.topLeft(), frame.opacity, {lerpColor(c.muted, c.accent, tick), c.muted});
}

// Takes the values without the frame's opacity, so a hint is drawn at full strength even when the
// link is not live.
void ScoreReadoutPainter::_paintHint(QPainter& painter, QSizeF size, const ColorsRef& colors,
                                    const ScoreReadoutValues& values) {
  const ScoreboardColors& c = *colors;
  const ReadoutHint hint = readoutHint(values.link, values.foreignDeviceAttached);
  const double iconSize = 64 * values.scale;
  const TextStyle style = brandStyle(c.muted, 500, 24 * values.scale);
  const QFont font = style.font();
  const int flags = Qt::AlignHCenter | Qt::TextWordWrap;
  // Measured with the font and flags it is drawn with, so it wraps alike both times. The huge
  // height leaves the line count free, and the minimum width of 1 keeps the rectangle valid in an
  // empty widget.
  const QRectF text = QFontMetricsF(font).boundingRect(QRectF(0, 0, std::max(1.0, size.width()), 1e6), flags, hint.text);
  const QSizeF column(std::max(iconSize, text.width()), iconSize + 16 + text.height());
  // Shrunk as a whole when it does not fit, never enlarged.
  const double fit = std::min({1.0, size.width() / column.width(), size.height() / column.height()});

  painter.save();
  // Puts the column's middle on the widget's middle, whatever the factor.
  painter.translate(size.width() / 2, size.height() / 2);
  painter.scale(fit, fit);
  painter.translate(-column.width() / 2, -column.height() / 2);
  paintMaterialIcon(painter, QRectF((column.width() - iconSize) / 2, 0, iconSize, iconSize), hint.icon, c.muted);
  painter.setFont(font);
  painter.setPen(c.muted);
  painter.drawText(QRectF((column.width() - text.width()) / 2, iconSize + 16, text.width(), text.height()), flags,
                   hint.text);
  painter.restore();
}

// --- widget -------------------------------------------------------------------

ScoreReadout::ScoreReadout(QWidget* parent) : QWidget(parent), _fade(fadeLength, [this] { update(); }) {
  // A live region: Qt 6.4 can neither mark one nor announce text over AT-SPI,
  // but screen readers speak a notification each time it is shown.
  installAccessible<ScoreReadout, AccessibleWithRole<QAccessible::Notification>>();
  setAttribute(Qt::WA_TranslucentBackground);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ScoreReadout::setValues(const ScoreReadoutValues& values) {
  // The scoreboard's state is replaced on every frame from the pad; only a
  // change of what the readout shows repaints it.
  if (_hasValues && values == _values) return;
  const bool first = !_hasValues;
  // Compared before _values is overwritten below; afterwards the difference would be lost.
  const bool newShot = values.shot != _values.shot;
  _values = values;
  _hasValues = true;
  const double target = opacityFor(values.link);
  if (first || !values.shot) {
    // Nothing on show to fade: the score appears at its opacity.
    _fade.stop();
    _fadeFrom = _fadeTarget = target;
  } else if (target != _fadeTarget) {
    // opacity() depends on the old target and the running fade, so it is read before either
    // changes. A link that returns while the score is at 0.725 fades on from there to 1 without a
    // jump. An unchanged target leaves a running fade alone.
    _fadeFrom = opacity();
    _fadeTarget = target;
    _fade.start();
  }
  // The shot's count is the trigger, so a shot with the same score as the last can still be told
  // apart.
  _animator.setTrigger(values.shot ? NewShotAnimator::Trigger(values.shot->count) : std::nullopt);
  // Comes after _values is stored, since the new name is made from it.
  _announce(first, newShot);
  update();
}

// Halfway from 1 to 0.45 this gives 0.725.
double ScoreReadout::opacity() const {
  // Read now, not at the fade's latest frame: painting comes after it.
  if (!_fade.isRunning()) return _fadeTarget;
  return _fadeFrom + (_fadeTarget - _fadeFrom) * _fade.progressNow();
}

// A second "Score 9, Left" in a row keeps the name but is still notified, because newShot is set.
// A link change with a score on show alters neither the name nor the shot, so nothing is said.
void ScoreReadout::_announce(bool first, bool newShot) {
  const QString name = _values.shot ? scoreLabel(*_values.shot)
                                    : readoutHint(_values.link, _values.foreignDeviceAttached).text;
  const bool renamed = name != accessibleName();
  // Setting the name tells assistive technology once; the same name again
  // would be a second, empty telling.
  if (renamed) setAccessibleName(name);
  // Read out without the focus moving: every new shot, even one that reads
  // like the last, and every new sentence; never the first reading, which
  // comes with the window.
  if (first || (!renamed && !newShot)) return;
  QAccessibleEvent shown(this, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

void ScoreReadout::_prepareSoon() {
  // Before the first shot, and a moment after this frame, so that the
  // window's first frames at the start come out first: what the first
  // shot's frame would otherwise load itself.
  if (_preparedScale == _values.scale) return;
  _preparedScale = _values.scale;
  QTimer::singleShot(newShotPreparationDelay, this, [this] {
    if (!_values.shot && _preparedScale == _values.scale) _painter.prepare(ScoreboardColors::of(this), _values.scale);
  });
}

void ScoreReadout::paintEvent(QPaintEvent*) {
  if (!_values.shot) _prepareSoon();
  QPainter p(this);
  _painter.paint(p, size(), ScoreboardColors::of(this), {_values, opacity(), _animator.elapsed()});
}

void ScoreReadout::changeEvent(QEvent* event) {
  // The colours are looked up in paintEvent, so a repaint is enough to take on a new theme.
  if (event->type() == QEvent::PaletteChange) update();
  QWidget::changeEvent(event);
}

}  // namespace zentik
