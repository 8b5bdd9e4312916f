#include "app/ui/widgets/target_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "app/ui/motion_preference.h"
#include "core/protocol/target_zone.h"
#include "tests/support/image_difference.h"
#include "tests/support/qt_app.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using std::chrono::milliseconds;
using testing::maxDifference;

// Renders are 2 pixels per drawing unit, so probes can sit well inside zones.
constexpr int scale = 2;
constexpr int side = 344 * scale;

struct Theme {
  const char* name;
  ColorsRef colors;
};
const std::vector<Theme>& themes() {
  static const std::vector<Theme> all{{"light", ScoreboardColors::light()}, {"dark", ScoreboardColors::dark()}};
  return all;
}

std::optional<Duration> at(int ms) { return Duration(milliseconds(ms)); }

// The target on the theme's background, as the screen shows it.
QImage render(const TargetPainter& painter, QSize size = {side, side}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(painter.colors->background);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  return image;
}

// The target painted in a box of `box` size at `offset`, the backdrop free to
// spread over the whole image around it.
QImage renderInBox(const TargetPainter& painter, QSize image, QPoint offset, QSize box) {
  QImage out(image, QImage::Format_ARGB32_Premultiplied);
  out.fill(painter.colors->background);
  QPainter p(&out);
  p.translate(offset);
  painter.paint(p, QSizeF(box));
  return out;
}

// The pixel under drawing-space point (x, y) of a square render.
QColor probe(const QImage& image, double x, double y) {
  return image.pixelColor(static_cast<int>(std::floor(x * scale)), static_cast<int>(std::floor(y * scale)));
}

// The drawing-space point at `radius` from the centre, `degrees` clockwise from 12 o'clock.
QPointF polar(double radius, double degrees) {
  const double a = degrees * std::numbers::pi / 180;
  return {172 + radius * std::sin(a), 172 - radius * std::cos(a)};
}
QColor probe(const QImage& image, QPointF p) { return probe(image, p.x(), p.y()); }

QColor blend(const QColor& top, double alpha, const QColor& under) {
  auto mix = [&](double a, double b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
  return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

::testing::AssertionResult near(const QColor& got, const QColor& want, int tolerance = 3) {
  const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                          std::abs(got.blue() - want.blue()), std::abs(got.alpha() - want.alpha())});
  if (d <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got " << got.name(QColor::HexArgb).toStdString() << ", want "
                                       << want.name(QColor::HexArgb).toStdString() << " (off by " << d << ")";
}

// The lit zone's colour at height y when it is at rest, opaque.
QColor restingZoneColor(const ColorsRef& c, int raw, double y) {
  const QRectF b = targetZonePath(raw).boundingRect();
  return lerpColor(c->hit, c->hitShade, (y - b.top()) / b.height());
}

class TargetViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::qtApp(); }
  void TearDown() override { MotionPreference::instance().setReduceAnimations(false); }
};

// --- geometry ----------------------------------------------------------------

TEST_F(TargetViewTest, EveryZoneCodeOutlinesItsRingAndQuarter) {
  const double quarterCentre[] = {0, 270, 180, 90};  // top, left, bottom, right
  for (int raw = 0; raw <= 24; ++raw) {
    SCOPED_TRACE(raw);
    const TargetZone zone = TargetZone::fromRaw(raw);
    const QPainterPath& path = targetZonePath(raw);
    const double inner = zone.ring * 10, outer = inner + 10, middle = inner + 5;
    for (double deg = 0; deg < 360; deg += 15) {
      bool inside = true;
      if (zone.quarter) {
        const double off = std::remainder(deg - quarterCentre[static_cast<int>(*zone.quarter)], 360.0);
        if (std::abs(std::abs(off) - 45) < 3) continue;  // on a cutting diagonal
        inside = std::abs(off) < 45;
      }
      EXPECT_EQ(path.contains(polar(middle, deg)), inside) << deg << " degrees";
      EXPECT_FALSE(path.contains(polar(outer + 1.5, deg))) << deg << " degrees";
      if (zone.ring > 0) {
        EXPECT_FALSE(path.contains(polar(inner - 1.5, deg))) << deg << " degrees";
      }
    }
  }
}

// --- the picture at rest ---------------------------------------------------------

TEST_F(TargetViewTest, BackgroundFaceAndMarkingsInBothThemes) {
  for (const Theme& t : themes()) {
    SCOPED_TRACE(t.name);
    const TargetPainter bare{t.colors, std::nullopt, 1.0, std::nullopt};
    // Wider than high, so that there is open background beside the target.
    const QImage wide = render(bare, {3 * side, side});
    EXPECT_TRUE(near(wide.pixelColor(3 * side - 3, 3), t.colors->background, 0));
    const QImage image = render(bare);
    // The face is lightest at the gradient's centre, above the middle.
    EXPECT_TRUE(near(probe(image, 172, 151.5), t.colors->faceHighlight, 1));
    EXPECT_TRUE(near(probe(image, polar(120, 200)), lerpColor(t.colors->faceHighlight, t.colors->face,
                                                              QLineF(polar(120, 200), {172, 151.36}).length() / 172 / 0.7),
                     2));
    // Markings: the white centre dot and the broken ring, lighter at the top.
    const QColor dot = probe(image, 172, 172), top = probe(image, polar(165, 22)), bottom = probe(image, polar(165, 180 + 22));
    EXPECT_TRUE(near(dot, lerpColor(t.colors->silk, t.colors->silkShade, 0.5)));
    EXPECT_TRUE(near(top, lerpColor(t.colors->silk, t.colors->silkShade, polar(165, 22).y() / 344)));
    EXPECT_GT(top.lightness(), bottom.lightness());
    // The gaps in the ring show the face.
    EXPECT_LT(probe(image, polar(165, 45)).lightness(), 80);
  }
}

TEST_F(TargetViewTest, GlowsShowInTheDarkThemeOnlyAndTheLightShadowIsBluish) {
  // Without the shadow, whatever is left outside the face is glow and halo.
  auto shadowless = [](const ColorsRef& c) {
    auto copy = std::make_shared<ScoreboardColors>(*c);
    copy->shadow = Qt::transparent;
    return ColorsRef(copy);
  };
  // Rendered with open space on both sides; the target is the middle square.
  auto beside = [&](const ColorsRef& c, QPointF p) {
    const QImage image = render({shadowless(c), std::nullopt, 1.0, std::nullopt}, {3 * side, side});
    return probe(image, p.x() + 344, p.y());
  };
  for (double deg : {60.0, 90.0, 270.0}) {
    for (double r : {173.0, 180.0, 200.0}) {
      SCOPED_TRACE(::testing::Message() << r << " units at " << deg << " degrees");
      EXPECT_TRUE(near(beside(ScoreboardColors::light(), polar(r, deg)), ScoreboardColors::light()->background, 0));
    }
    EXPECT_GT(beside(ScoreboardColors::dark(), polar(176, deg)).lightness(),
              ScoreboardColors::dark()->background.lightness() + 40);
  }

  // Below the target the light theme's shadow tints the background blue.
  const TargetPainter light{ScoreboardColors::light(), std::nullopt, 1.0, std::nullopt};
  const QImage tall = render(light, {side, 2 * side});
  const QColor under = probe(tall, 172, 172 + 344 + 6);  // 6 units below the face
  EXPECT_LT(under.lightness(), ScoreboardColors::light()->background.lightness() - 10);
  EXPECT_GT(under.blue(), under.red());
}

TEST_F(TargetViewTest, LightsTheZoneOfTheShotInTheHitColourDimmedWhenNotLive) {
  const struct {
    int raw;
    std::vector<QPointF> lit, unlit;
  } cases[] = {
      {0, {{172, 172}, polar(7, 45)}, {polar(13, 0)}},
      {1, {polar(15, 0), polar(15, 30), polar(15, -30)}, {polar(15, 90), polar(15, 270), polar(25, 0), polar(5, 0)}},
      {13, {polar(45, 0), polar(45, 90), polar(45, 200)}, {polar(35, 0), polar(55, 90), polar(8, 0)}},
      {24, {polar(155, 0), polar(155, 123), polar(155, 270)}, {polar(145, 0), polar(130, 90)}},
  };
  for (const Theme& t : themes()) {
    const QImage bare = render({t.colors, std::nullopt, 1.0, std::nullopt});
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << t.name << " raw " << c.raw);
      const QImage live = render({t.colors, c.raw, 1.0, std::nullopt});
      const QImage dimmed = render({t.colors, c.raw, 0.45, std::nullopt});
      for (QPointF p : c.lit) {
        const QColor zone = restingZoneColor(t.colors, c.raw, p.y());
        EXPECT_TRUE(near(probe(live, p), zone)) << p.x() << "," << p.y();
        EXPECT_TRUE(near(probe(dimmed, p), blend(zone, 0.45, probe(bare, p)))) << p.x() << "," << p.y();
      }
      for (QPointF p : c.unlit) {
        EXPECT_TRUE(near(probe(live, p), probe(bare, p), 0)) << p.x() << "," << p.y();
      }
    }
  }
}

// --- the zone map ---------------------------------------------------------------------

// A point well inside the zone with this raw code.
QPointF insideZone(int raw) {
  if (raw == 0) return {172, 172};
  const TargetZone zone = TargetZone::fromRaw(raw);
  const double quarterAngle[] = {0, 270, 180, 90};  // top, left, bottom, right
  return polar(zone.ring * 10 + 5, zone.quarter ? quarterAngle[static_cast<int>(*zone.quarter)] : 150);
}

ZoneHits hitsOf(std::initializer_list<std::pair<int, int>> zoneAndHits) {
  ZoneHits hits{};
  for (auto [zone, n] : zoneAndHits) hits[static_cast<std::size_t>(zone)] = n;
  return hits;
}

TEST_F(TargetViewTest, TheZoneMapTintsEachZoneByItsHitsFromLowToHighAndLeavesTheOthers) {
  // A series of ten: the centre and ring 4 three times each (the most), ring
  // 2's left quarter twice, ring 1's top quarter and ring 11 once.
  const ZoneHits hits = hitsOf({{0, 3}, {13, 3}, {6, 2}, {1, 1}, {20, 1}});
  for (const Theme& t : themes()) {
    const ScoreboardColors& c = *t.colors;
    const QImage bare = render({t.colors, std::nullopt, 1.0, std::nullopt});
    const QImage mapped = render({t.colors, std::nullopt, 1.0, std::nullopt, hits});
    const QImage dimmed = render({t.colors, std::nullopt, 0.45, std::nullopt, hits});
    for (int raw = 0; raw <= 24; ++raw) {
      SCOPED_TRACE(::testing::Message() << t.name << " zone " << raw);
      const QPointF p = insideZone(raw);
      const QColor under = probe(bare, p);
      const int n = hits[static_cast<std::size_t>(raw)];
      if (n == 0) {
        EXPECT_TRUE(near(probe(mapped, p), under, 0)) << "a zone nobody hit is left as it is";
        continue;
      }
      const QColor tint = n == 3 ? c.zoneMapHigh : n == 1 ? c.zoneMapLow : lerpColor(c.zoneMapLow, c.zoneMapHigh, 0.5);
      EXPECT_TRUE(near(probe(mapped, p), blend(tint, tint.alphaF(), under)));
      EXPECT_TRUE(near(probe(dimmed, p), blend(tint, tint.alphaF() * 0.45, under))) << "dimmed like the lit zone";
    }
  }
}

TEST_F(TargetViewTest, TheZoneMapReadsOnTheFaceInBothThemesAndStaysApartFromTheLitZone) {
  const ZoneHits hits = hitsOf({{14, 4}, {15, 1}});
  for (const Theme& t : themes()) {
    SCOPED_TRACE(t.name);
    const QImage bare = render({t.colors, std::nullopt, 1.0, std::nullopt});
    const QImage mapped = render({t.colors, 15, 1.0, std::nullopt, hits});
    auto distance = [](const QColor& a, const QColor& b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor most = probe(mapped, insideZone(14)), once = probe(mapped, insideZone(15) + QPointF(0, 0));
    EXPECT_GT(distance(most, probe(bare, insideZone(14))), 240) << "the most-hit zone stands out of the face";
    EXPECT_GT(distance(most, once), 60) << "more hits read as more";
    // Zone 15 is the shot's: the lit zone lies over its tint, as bright as ever.
    EXPECT_TRUE(near(once, restingZoneColor(t.colors, 15, insideZone(15).y())));
    EXPECT_GT(distance(most, t.colors->hit), 200) << "the map is not mistaken for the lit zone";
  }
}

TEST_F(TargetViewTest, AZoneMapWithoutHitsLeavesThePictureAsItWas) {
  for (const Theme& t : themes()) {
    SCOPED_TRACE(t.name);
    for (auto e : {std::optional<Duration>(), at(150)}) {
      EXPECT_EQ(maxDifference(render({t.colors, 7, 1.0, e}), render({t.colors, 7, 1.0, e, ZoneHits{}})), 0);
    }
  }
}

TEST_F(TargetViewTest, TheZoneMapLiesUnderTheNewShotsAnimation) {
  // The shot's own zone, already hit before: at the start of the animation
  // the zone is white over the tint, and a ripple runs over the tinted ring
  // beyond it as over a bare one.
  const ColorsRef c = ScoreboardColors::dark();
  const ZoneHits hits = hitsOf({{13, 2}, {14, 2}});
  const QImage mapped = render({c, 13, 1.0, at(0), hits});
  EXPECT_TRUE(near(probe(mapped, polar(45, 0)), c->silk));
  const QPointF tinted = polar(58, 200);  // ring 5, beyond the first ripple at its start
  const QColor resting = probe(render({c, std::nullopt, 1.0, std::nullopt, hits}), tinted);
  EXPECT_TRUE(near(probe(mapped, tinted), blend(c->silk, 0.5, resting))) << "the flash lies over the map";
  const QImage rippling = render({c, 13, 1.0, at(120), hits});
  const QImage tintOnly = render({c, std::nullopt, 1.0, std::nullopt, hits});
  const QPointF beyond = polar(57, 0);  // in ring 5, where the first ripple is at 120 ms
  EXPECT_FALSE(near(probe(rippling, beyond), probe(tintOnly, beyond), 10)) << "the ripple is drawn over the map";
}

// --- the animation ---------------------------------------------------------------------

TEST_F(TargetViewTest, TheFlashCoversTheFaceAtTheStartAndIsGoneAt600Ms) {
  const QPointF away = polar(120, 300);  // far from the centre zone and its ripples
  for (const Theme& t : themes()) {
    SCOPED_TRACE(t.name);
    const QColor resting = probe(render({t.colors, 0, 1.0, std::nullopt}), away);
    for (double dim : {1.0, 0.45}) {  // the flash is never dimmed
      EXPECT_TRUE(near(probe(render({t.colors, 0, dim, at(0)}), away), blend(t.colors->silk, 0.5, resting)));
    }
    EXPECT_TRUE(near(probe(render({t.colors, 0, 1.0, at(600)}), away), resting, 0));
    EXPECT_TRUE(near(probe(render({t.colors, 0, 1.0, at(900)}), away), resting, 0));
  }
}

TEST_F(TargetViewTest, TheZoneBlinksWhiteThenRed) {
  const ColorsRef c = ScoreboardColors::dark();
  const QPointF p = polar(45, 0);
  EXPECT_TRUE(near(probe(render({c, 13, 1.0, at(0)}), p), c->silk));
  EXPECT_TRUE(near(probe(render({c, 13, 1.0, at(300)}), p), restingZoneColor(c, 13, p.y())));
  EXPECT_TRUE(near(probe(render({c, 13, 1.0, at(450)}), p), c->silk));
  const QColor half = lerpColor(restingZoneColor(c, 13, p.y()), c->silk, zoneWhitenessAt(milliseconds(725)));
  EXPECT_TRUE(near(probe(render({c, 13, 1.0, at(725)}), p), half));
}

TEST_F(TargetViewTest, ARippleIsABandOutsideTheZoneAndNothingInside) {
  // Ring 4 (radius 40 to 50) at 360 ms: the first ripple only; its band runs
  // on both sides of the ring, at `inner` to `outer` from each outline.
  const Duration e = milliseconds(360);
  const Ripple r = *rippleAt(e, Duration(0));
  ASSERT_FALSE(rippleAt(e, milliseconds(180)) && rippleAt(e, milliseconds(180))->opacity < 0);
  const double outer = r.spread + r.width / 2, inner = r.spread - r.width / 2;
  ASSERT_GT(inner, 2);  // a clear gap between the zone and the band
  for (const Theme& t : themes()) {
    for (double dim : {1.0, 0.45}) {
      SCOPED_TRACE(::testing::Message() << t.name << " dim " << dim);
      const QImage frame = render({t.colors, 13, dim, e});
      // Same flash, no zone and no ripples: what lies under the ripple.
      const QImage under = render({t.colors, 13, 0.0, e});
      // The second ripple has its own band; keep to the first one's middle, away from it.
      const auto second = rippleAt(e, milliseconds(180));
      const double secondOuter = second ? second->spread + second->width / 2 : 0;
      for (double deg : {0.0, 100.0, 230.0}) {
        const QPointF band = polar(50 + r.spread, deg);
        ASSERT_GT(r.spread - r.width / 2, secondOuter + 1);
        EXPECT_TRUE(near(probe(frame, band), blend(t.colors->hit, r.opacity * dim, probe(under, band)), 4)) << deg;
        // Between the zone and the band, and beyond the band: untouched.
        for (QPointF clear : {polar(50 + inner - 1.5, deg), polar(50 + outer + 1.5, deg)}) {
          EXPECT_TRUE(near(probe(frame, clear), probe(under, clear), 1)) << deg;
        }
        // Inside the zone: the zone's own colour, no trace of the ripple.
        const QPointF inside = polar(45, deg);
        const QColor zone = lerpColor(restingZoneColor(t.colors, 13, inside.y()), t.colors->silk, zoneWhitenessAt(e));
        EXPECT_TRUE(near(probe(frame, inside), blend(zone, dim, probe(under, inside)))) << deg;
      }
    }
  }
}

TEST_F(TargetViewTest, RipplesAroundCirclesMatchTheLayerCut) {
  // The direct annuli must leave what the stroke-and-clear layer leaves.
  const QColor color(246, 91, 78, 200);
  for (int raw : {0, 13, 18, 24}) {
    for (double spread : {0.0, 3.0, 12.0, 28.0}) {
      SCOPED_TRACE(::testing::Message() << "raw " << raw << ", spread " << spread);
      const double width = 10 - 8 * spread / 28, inner = std::max(spread - width / 2, 0.0), outer = spread + width / 2;
      auto draw = [&](bool direct) {
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QPainterPath& zone = targetZonePath(raw);
        if (direct) {
          const auto circles = zoneCircles(raw);
          paintRippleAroundCircles(p, circles->first, circles->second, inner, outer, color);
        } else {
          paintRippleInLayer(p, zone, zone.boundingRect(), inner, outer, color);
        }
        return image;
      };
      const QImage direct = draw(true), layer = draw(false);
      // Both are the same annuli; only the anti-aliasing of their edges may
      // differ (a stroke's edge against a fill's, and the ring paths are
      // drawn circles within 0.07 units of true ones). Measured as how far
      // the edges lie apart on average, in pixels.
      double area = 0;
      int worst = 0;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
          const int d = std::abs(qAlpha(direct.pixel(x, y)) - qAlpha(layer.pixel(x, y)));
          area += d / 200.0;
          worst = std::max(worst, d);
        }
      const auto circles = *zoneCircles(raw);
      double edges = 2 * std::numbers::pi * (2 * circles.second + spread * 2);
      if (circles.first > 0) edges += 2 * std::numbers::pi * (2 * circles.first - spread * 2);
      EXPECT_LT(area / (edges * scale), 0.2);
      EXPECT_LT(worst, 100);  // no pixel differs by half its coverage
    }
  }
  EXPECT_FALSE(zoneCircles(1));
  EXPECT_FALSE(zoneCircles(12));
}

TEST(TargetZoneCircles, FollowTheDrawnOutlineOfEveryZone) {
  // The circles a ripple is drawn around must be the ones the zone's outline
  // is drawn with, for every code: none for a quarter, the disc for the
  // centre, the ring's two circles otherwise.
  for (int raw = 0; raw <= 24; ++raw) {
    SCOPED_TRACE(::testing::Message() << "raw " << raw);
    const QPainterPath& zone = targetZonePath(raw);
    const auto circles = zoneCircles(raw);
    ASSERT_EQ(circles.has_value(), !TargetZone::fromRaw(raw).quarter.has_value());
    if (!circles) continue;
    const auto [inner, outer] = *circles;
    EXPECT_NEAR(zone.boundingRect().width() / 2, outer, 0.01);
    for (double deg : {0.0, 45.0, 100.0, 200.0, 300.0}) {
      const double a = deg * std::numbers::pi / 180;
      auto at = [&](double r) { return QPointF(172 + r * std::cos(a), 172 + r * std::sin(a)); };
      EXPECT_TRUE(zone.contains(at((inner + outer) / 2))) << deg;
      EXPECT_FALSE(zone.contains(at(outer + 0.5))) << deg;
      if (inner > 0) {
        EXPECT_FALSE(zone.contains(at(inner - 0.5))) << deg;
      }
    }
  }
}

TEST(TargetViewBleed, CoversTheBackdropsReachWithinTheBounds) {
  // The view made from a box and its bleed holds everything the backdrop
  // paints around the target's square, as far as the bounds allow, and no
  // more than that beyond the box.
  const QRect bounds(0, 0, 1920, 1080);
  struct Case {
    QRect box;
    const char* what;
  };
  for (const Case& c : {Case{{700, 300, 400, 400}, "square, room all round"},
                        Case{{16, 16, 1038, 1048}, "full screen, against the edges"},
                        Case{{100, 200, 1600, 500}, "wide: the square leaves room beside it"},
                        Case{{-50, 500, 300, 300}, "partly outside the bounds"}}) {
    SCOPED_TRACE(c.what);
    const QMargins bleed = TargetView::bleedFor(c.box, bounds);
    const QRect view = c.box.marginsAdded(bleed);
    const QRectF square = targetSquare(c.box);
    const double reach = square.width() / targetDrawingSize * targetBackdropReach();
    const QRectF blur = square.adjusted(-reach, -reach, reach, reach);
    EXPECT_TRUE(bounds.contains(view));
    EXPECT_TRUE(view.contains(c.box & bounds));
    EXPECT_TRUE(QRectF(view).contains(blur.intersected(QRectF(bounds)).adjusted(0.5, 0.5, -0.5, -0.5)));
    EXPECT_TRUE((c.box | blur.toAlignedRect()).contains(view));
  }
  // Where the square stands back from the box by more than the reach, no
  // bleed at that side.
  const QRect wide(100, 200, 1600, 500);
  const QMargins bleed = TargetView::bleedFor(wide, bounds);
  EXPECT_EQ(bleed.left(), 0);
  EXPECT_EQ(bleed.right(), 0);
  EXPECT_GT(bleed.top(), 0);
  EXPECT_GT(bleed.bottom(), 0);
}

TEST_F(TargetViewTest, CachedFramesMatchFramesPaintedFromNothing) {
  // With a bleed the images cover it, and the target stays in the box less
  // the bleed, its backdrop spread over the bleed.
  const QSize box(600, 400);
  for (QMargins bleed : {QMargins(), QMargins(120, 40, 60, 90)}) {
    const QSize whole = QRect(QPoint(0, 0), box).marginsAdded(bleed).size();
    for (const Theme& t : themes()) {
      TargetFrameCache cache;
      // The second first frame starts from what the frames before prepared.
      for (auto e : {at(0), at(100), at(590), at(700), std::optional<Duration>(), at(0)}) {
        for (int raw : {2, 21}) {
          SCOPED_TRACE(::testing::Message() << t.name << " raw " << raw << " at " << (e ? e->count() : -1)
                                            << " us, bleed " << bleed.left());
          const TargetPainter frame{t.colors, raw, 1.0, e};
          QImage cached(whole, QImage::Format_ARGB32_Premultiplied);
          cached.fill(t.colors->background);
          {
            QPainter p(&cached);
            cache.paint(p, cached.size(), 1.0, frame, bleed);
          }
          const QImage reference = renderInBox(frame, whole, QPoint(bleed.left(), bleed.top()), box);
          EXPECT_LE(maxDifference(cached, reference), 3);  // the flash as an opacity rounds a little differently
        }
      }
    }
  }
}

TEST_F(TargetViewTest, AFirstFramePreparedAheadIsTheOnePaintedWhenTheShotComes) {
  // What the view prepares at rest, before the first shot, gives that
  // shot's first frame, whatever its zone, as one made when the shot comes
  // (the lit zone laid over as a prepared layer rounds its edges by a level
  // or two); a cache prepared for another theme or another size is not
  // used, and one prepared again after a resize serves the new size.
  const QMargins bleed(40, 20, 40, 20);
  for (const Theme& t : themes()) {
    const ColorsRef other = t.colors == ScoreboardColors::dark() ? ScoreboardColors::light() : ScoreboardColors::dark();
    TargetFrameCache prepared, otherTheme, resized;
    for (QSize whole : {QSize(500, 400), QSize(640, 560)}) {
      prepared.prepare(whole, 1.0, TargetPainter{t.colors, std::nullopt, 1.0, std::nullopt}, bleed);
      otherTheme.prepare(whole, 1.0, TargetPainter{other, std::nullopt, 1.0, std::nullopt}, bleed);
      if (whole == QSize(500, 400)) {
        resized.prepare(whole, 1.0, TargetPainter{t.colors, std::nullopt, 1.0, std::nullopt}, bleed);
      }
      for (int raw = 0; raw < 25; ++raw) {
        SCOPED_TRACE(::testing::Message() << t.name << " raw " << raw << " size " << whole.width());
        const TargetPainter first{t.colors, raw, 1.0, at(0)};
        auto paint = [&](TargetFrameCache& cache) {
          QImage image(whole, QImage::Format_ARGB32_Premultiplied);
          image.fill(Qt::magenta);
          QPainter p(&image);
          cache.paint(p, whole, 1.0, first, bleed);
          return image;
        };
        TargetFrameCache fresh;
        const QImage reference = paint(fresh);
        EXPECT_LE(maxDifference(paint(prepared), reference), 2);
        EXPECT_EQ(maxDifference(paint(otherTheme), reference), 0);
        if (whole != QSize(500, 400)) {
          EXPECT_EQ(maxDifference(paint(resized), reference), 0);
        }
      }
    }
  }
}

TEST_F(TargetViewTest, CachedFramesPaintTheAreaAskedForAndNothingElse) {
  // A paint event's region of several rectangles, as where the readout
  // overlaps the view.
  const QSize whole(700, 500);
  const QMargins bleed(50, 50, 50, 50);
  const QRegion area = QRegion(60, 40, 300, 300) + QRegion(200, 250, 400, 200);
  TargetFrameCache cache;
  for (auto e : {std::optional<Duration>(), at(0), at(100), at(0)}) {
    SCOPED_TRACE(e ? e->count() : -1);
    const TargetPainter frame{ScoreboardColors::dark(), 17, 1.0, e};
    QImage image(whole, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    {
      QPainter p(&image);
      p.setClipRegion(area);
      cache.paint(p, whole, 1.0, frame, bleed, area);
    }
    const QImage reference = renderInBox(frame, whole, QPoint(50, 50), whole.shrunkBy(bleed));
    int wrong = 0;
    for (int y = 0; y < whole.height(); ++y)
      for (int x = 0; x < whole.width(); ++x) {
        const QColor got = image.pixelColor(x, y);
        const QColor want = area.contains(QPoint(x, y)) ? reference.pixelColor(x, y) : QColor(Qt::magenta);
        if (!near(got, want)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TargetViewTest, PaintsAtTheDevicesPixelRatio) {
  // On a screen of pixel ratio 2 the picture is the one painted at twice the
  // size, ripple layers included.
  for (int raw : {2, 20}) {
    SCOPED_TRACE(raw);
    const TargetPainter frame{ScoreboardColors::dark(), raw, 1.0, at(150)};
    QImage hiDpi(600, 400, QImage::Format_ARGB32_Premultiplied);
    hiDpi.setDevicePixelRatio(2);
    hiDpi.fill(Qt::black);
    {
      QPainter p(&hiDpi);
      frame.paint(p, QSizeF(300, 200));
    }
    QImage plain(600, 400, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::black);
    {
      QPainter p(&plain);
      frame.paint(p, QSizeF(600, 400));
    }
    hiDpi.setDevicePixelRatio(1);
    EXPECT_LE(maxDifference(hiDpi, plain), 2);
  }
}

// --- the view ----------------------------------------------------------------------------

class TargetViewWidgetTest : public TargetViewTest {
 protected:
  TargetViewWidgetTest() {
    installTheme(&view, buildTheme(Brightness::light));
    view.resize(600, 400);
  }
  ~TargetViewWidgetTest() override { MotionPreference::instance().setReduceAnimations(false); }

  Shot shot(std::int64_t count, int raw) {
    return Shot{count, count, raw, TargetZone::fromRaw(raw), clock.wallNow()};
  }
  // The paints `counter` has seen since the last call, once every pending
  // paint has been delivered.
  static int paintsSince(testing::PaintCounter& counter) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return std::exchange(counter.paints, 0);
  }
  QImage grab() {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ScoreboardColors::light()->background);
    view.render(&image);
    return image;
  }

  VirtualScheduler clock;
  Scheduler::Scope scope{clock};
  TargetView view;
};

TEST_F(TargetViewWidgetTest, DrawsASquareTargetCentredInItsBoxAndIsNamedTarget) {
  const QImage image = grab();
  const QColor background = ScoreboardColors::light()->background;
  auto isFace = [](const QColor& c) { return c.lightness() < 80; };
  // 400 wide from x = 100, all 400 high.
  EXPECT_TRUE(isFace(image.pixelColor(102, 200)));
  EXPECT_TRUE(isFace(image.pixelColor(497, 200)));
  EXPECT_TRUE(isFace(image.pixelColor(300, 2)) || isFace(image.pixelColor(300, 397)));
  EXPECT_FALSE(isFace(image.pixelColor(97, 200)));
  EXPECT_FALSE(isFace(image.pixelColor(502, 200)));
  EXPECT_TRUE(near(image.pixelColor(5, 5), background, 2));
  // The same picture as the painter's at scale 400 / 344, moved 100 right.
  const QImage alone = render({ScoreboardColors::light(), std::nullopt, 1.0, std::nullopt}, {400, 400});
  for (QPoint p : {QPoint(200, 200), QPoint(200, 30), QPoint(60, 300)}) {
    EXPECT_TRUE(near(image.pixelColor(p + QPoint(100, 0)), alone.pixelColor(p), 0));
  }

  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Target");
}

TEST_F(TargetViewWidgetTest, ABleedKeepsTheTargetInItsBoxAndLetsTheShadowFadeOutAroundIt) {
  const QMargins bleed(30, 20, 40, 50);
  view.resize(QSize(600, 400).grownBy(bleed));
  view.setBleed(bleed);
  EXPECT_EQ(view.targetBox(), QRect(30, 20, 600, 400));
  // Assistive technology is told the target's box, not the space around it.
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(&view);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->rect(), QRect(view.mapToGlobal(QPoint(30, 20)), QSize(600, 400)));
  const QImage image = grab();
  const TargetPainter resting{ScoreboardColors::light(), std::nullopt, 1.0, std::nullopt};
  EXPECT_LE(maxDifference(image, renderInBox(resting, image.size(), QPoint(30, 20), {600, 400})), 2);
  // Along the box's bottom edge, beside the face: the shadow goes on past
  // the edge with no step.
  const int light = ScoreboardColors::light()->background.lightness();
  int darkest = 0, step = 0;
  for (int x = 30; x < 630; ++x) {
    const int inside = image.pixelColor(x, 419).lightness(), outside = image.pixelColor(x, 420).lightness();
    if (inside < light - 40) continue;  // the face
    darkest = std::max(darkest, light - outside);
    step = std::max(step, std::abs(inside - outside));
  }
  EXPECT_GT(darkest, 4);
  EXPECT_LE(step, 2);
}

TEST_F(TargetViewWidgetTest, ASecondShotRestartsTheAnimation) {
  view.show();
  view.setShot(shot(1, 13));
  clock.advance(milliseconds(300));
  ASSERT_TRUE(view.framePainter().elapsed);
  EXPECT_GE(*view.framePainter().elapsed, milliseconds(280));  // the last frame before 300 ms
  view.setShot(shot(2, 13));
  EXPECT_EQ(view.framePainter().elapsed, Duration(0));
  // The flash at full strength again, over the new zone lit white.
  const QImage image = grab();
  const QImage resting = render({ScoreboardColors::light(), 13, 1.0, std::nullopt}, {400, 400});
  const QPoint away(100 + 80, 300);
  EXPECT_TRUE(near(image.pixelColor(away), blend(ScoreboardColors::light()->silk, 0.5, resting.pixelColor(80, 300))));
  clock.advance(milliseconds(950));
  EXPECT_TRUE(view.framePainter().elapsed);  // 1.25 s after the first shot
  clock.advance(milliseconds(100));
  EXPECT_EQ(view.framePainter().elapsed, std::nullopt);
  EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(TargetViewWidgetTest, ReducedMotionShowsTheRestingPictureAtOnce) {
  MotionPreference::instance().setReduceAnimations(true);
  view.show();
  view.setShot(shot(5, 24));
  EXPECT_EQ(view.framePainter().elapsed, std::nullopt);
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  const QImage image = grab();
  const QImage resting = render({ScoreboardColors::light(), 24, 1.0, std::nullopt}, {400, 400});
  EXPECT_LE(maxDifference(image.copy(100, 0, 400, 400), resting), 2);
}

TEST_F(TargetViewWidgetTest, AnimationFramesRepaintTheFaceAndTheRipplesReachAndLeaveNothingStale) {
  // A wide bleed, as in the screen, and first the outermost ring, whose
  // ripples reach farthest beyond the face.
  const QMargins bleed(150, 100, 150, 100);
  view.resize(QSize(600, 400).grownBy(bleed));
  view.setBleed(bleed);
  struct Recorder : QObject {
    QRegion painted;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
      return false;
    }
  } recorder;
  view.installEventFilter(&recorder);
  view.show();
  auto settle = [] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };
  settle();
  recorder.painted = {};
  // The face is 400 wide, centred in the box; the ripples go 17 units beyond it.
  const QRect face(250, 100, 400, 400);
  QRegion painted;
  // Then a quarter of ring 2, whose frames must also wipe out the ring lit
  // before, and a ring again.
  for (const auto& [count, raw] : {std::pair{1, 24}, std::pair{2, 6}, std::pair{3, 13}}) {
    view.setShot(shot(count, raw));
    Duration passed(0);
    for (int ms : {0, 17, 100, 150, 400, 700, 900, 1100}) {
      SCOPED_TRACE(::testing::Message() << "raw " << raw << " at " << ms << " ms");
      clock.advance(milliseconds(ms) - passed);
      passed = milliseconds(ms);
      recorder.painted = {};
      settle();
      painted += recorder.painted;
      // The first frame's flash covers the face; no ripple has left it yet.
      if (ms == 0) {
        EXPECT_TRUE(face.adjusted(-1, -1, 1, 1).contains(recorder.painted.boundingRect()));
      }
      // What the window shows is the whole frame, as if painted afresh.
      const QImage shown = QGuiApplication::primaryScreen()->grabWindow(view.winId()).toImage().convertToFormat(
          QImage::Format_ARGB32_Premultiplied);
      const QImage whole = renderInBox(view.framePainter(), view.size(), QPoint(150, 100), {600, 400});
      ASSERT_EQ(shown.size(), whole.size());
      EXPECT_LE(maxDifference(shown, whole), 3);
    }
  }
  const int beyond = static_cast<int>(std::ceil(400.0 / 344 * 17)) + 2;
  EXPECT_TRUE(face.adjusted(-beyond, -beyond, beyond, beyond).contains(painted.boundingRect()));
  EXPECT_TRUE(painted.boundingRect().contains(face));
}

TEST_F(TargetViewWidgetTest, RepaintsOnlyWhenTheFrameChanges) {
  testing::PaintCounter counter;
  view.installEventFilter(&counter);
  view.show();
  auto settle = [&] { return paintsSince(counter); };
  settle();
  view.setShot(shot(3, 7));
  view.setDimmed(false);
  EXPECT_GT(settle(), 0);
  clock.advance(milliseconds(100));
  EXPECT_GT(settle(), 0);  // animation frames
  clock.advance(milliseconds(1000));
  settle();

  // At rest: the same inputs again, time passing, nothing to paint.
  view.setShot(shot(3, 7));
  view.setDimmed(false);
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(settle(), 0);

  view.setDimmed(true);
  EXPECT_GT(settle(), 0);
  installTheme(&view, buildTheme(Brightness::dark));
  EXPECT_GT(settle(), 0);
}

TEST_F(TargetViewTest, AnimationFramesLeaveWhatLiesBeneathTheViewUnpainted) {
  // The view in a window that paints its background, as the screen does:
  // a frame of the target must not make the window paint beneath it again.
  VirtualScheduler clock;
  Scheduler::Scope scope{clock};
  QWidget window;
  window.resize(900, 500);
  installTheme(&window, buildTheme(Brightness::light));
  auto* view = new TargetView(&window);
  view->setGeometry(50, 20, 600, 440);
  view->setBleed(QMargins(20, 20, 20, 20));
  testing::PaintCounter beneath, target;
  window.installEventFilter(&beneath);
  view->installEventFilter(&target);
  window.show();
  auto settle = [] {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  };
  settle();
  beneath.paints = target.paints = 0;
  view->setShot(Shot{1, 1, 13, TargetZone::fromRaw(13), clock.wallNow()});
  settle();
  clock.advance(milliseconds(100));
  settle();
  EXPECT_GT(target.paints, 1);
  EXPECT_EQ(beneath.paints, 0);
  // Where it paints, the view shows the theme's background, not nothing.
  QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::magenta);
  view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_TRUE(near(image.pixelColor(3, 3), ScoreboardColors::light()->background, 2));
  EXPECT_TRUE(near(image.pixelColor(image.width() - 1, image.height() - 1), ScoreboardColors::light()->background, 2));
}

TEST_F(TargetViewWidgetTest, TheZoneMapRepaintsOnlyWhenItsCountsChangeAndIsCachedWithTheRestingPicture) {
  testing::PaintCounter counter;
  view.installEventFilter(&counter);
  view.show();
  auto settle = [&] { return paintsSince(counter); };
  view.setShot(shot(3, 14));
  clock.advance(milliseconds(1100));
  settle();

  view.setZoneMap(hitsOf({{14, 1}}));
  EXPECT_GT(settle(), 0);
  const QImage first = grab();
  settle();  // the grab's own paint
  view.setZoneMap(hitsOf({{14, 1}}));  // the same counts, handed in again
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(settle(), 0);
  EXPECT_EQ(clock.activeTimerCount(), 0u);

  view.setZoneMap(hitsOf({{14, 1}, {2, 1}}));
  EXPECT_GT(settle(), 0);
  EXPECT_GT(maxDifference(grab(), first), 20) << "zone 2 is tinted now";
  view.setZoneMap(std::nullopt);
  EXPECT_GT(settle(), 0);
  const QImage reference = render({ScoreboardColors::light(), 14, 1.0, std::nullopt}, {400, 400});
  EXPECT_LE(maxDifference(grab().copy(100, 0, 400, 400), reference), 2) << "without the map, no trace of it";
}

TEST_F(TargetViewTest, CachedFramesWithAZoneMapMatchFramesPaintedFromNothing) {
  const QSize box(500, 400);
  const ZoneHits hits = hitsOf({{0, 2}, {3, 1}, {13, 1}, {21, 5}});
  const ZoneHits more = hitsOf({{0, 2}, {3, 1}, {13, 2}, {21, 5}});
  for (const Theme& t : themes()) {
    TargetFrameCache cache;
    // One cache through an animation, the link going silent in the middle of
    // it, the next shot's counts, and rest.
    const struct {
      std::optional<Duration> elapsed;
      double dim;
      const ZoneHits& hits;
    } frames[] = {{at(0), 1.0, hits},  {at(100), 1.0, hits}, {at(300), 0.45, hits}, {at(700), 0.45, hits},
                  {at(0), 0.45, more}, {at(200), 1.0, more}, {std::nullopt, 1.0, more}};
    for (const auto& f : frames) {
      const auto e = f.elapsed;
      SCOPED_TRACE(::testing::Message() << t.name << " at " << (e ? e->count() : -1) << " us, dim " << f.dim);
      const TargetPainter frame{t.colors, 3, f.dim, e, f.hits};
      QImage cached(box, QImage::Format_ARGB32_Premultiplied);
      cached.fill(t.colors->background);
      {
        QPainter p(&cached);
        cache.paint(p, box, 1.0, frame);
      }
      EXPECT_LE(maxDifference(cached, render(frame, box)), 3);
    }
  }
}

TEST(TargetPainter, RepaintsForANewColourSetZoneDimmingOrTime) {
  const ColorsRef dark = ScoreboardColors::dark();
  const ColorsRef sameValues = dark->lerp(dark, 0);  // equal colours, another object
  const TargetPainter base{dark, 4, 1.0, std::nullopt};
  const struct {
    const char* what;
    TargetPainter next;
    bool repaint;
  } cases[] = {
      {"nothing changed", {dark, 4, 1.0, std::nullopt}, false},
      {"another colour set", {sameValues, 4, 1.0, std::nullopt}, true},
      {"another zone", {dark, 5, 1.0, std::nullopt}, true},
      {"the shot cleared", {dark, std::nullopt, 1.0, std::nullopt}, true},
      {"dimmed", {dark, 4, 0.45, std::nullopt}, true},
      {"animation started", {dark, 4, 1.0, Duration(0)}, true},
      {"the zone map shown", {dark, 4, 1.0, std::nullopt, ZoneHits{}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.next.shouldRepaint(base), c.repaint) << c.what;
  const TargetPainter frame{dark, 4, 1.0, milliseconds(16)};
  EXPECT_FALSE((TargetPainter{dark, 4, 1.0, milliseconds(16)}.shouldRepaint(frame)));
  EXPECT_TRUE((TargetPainter{dark, 4, 1.0, milliseconds(33)}.shouldRepaint(frame)));

  const TargetPainter mapped{dark, 4, 1.0, std::nullopt, hitsOf({{4, 1}})};
  EXPECT_FALSE((TargetPainter{dark, 4, 1.0, std::nullopt, hitsOf({{4, 1}})}.shouldRepaint(mapped)));
  EXPECT_TRUE((TargetPainter{dark, 4, 1.0, std::nullopt, hitsOf({{4, 2}})}.shouldRepaint(mapped)))
      << "a count changed";
  EXPECT_TRUE((TargetPainter{dark, 4, 1.0, std::nullopt, hitsOf({{4, 1}, {9, 1}})}.shouldRepaint(mapped)));
}

}  // namespace
}  // namespace zentik
