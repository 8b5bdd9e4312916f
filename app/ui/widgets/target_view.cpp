#include "app/ui/widgets/target_view.h"

#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QScreen>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "core/protocol/target_zone.h"
#include "platform/qt/accessible_factory.h"
#include "platform/qt/painter_path.h"

namespace zentik {

namespace {

constexpr double centre = 172;
constexpr double faceRadius = 172;
constexpr double shadowOffset = 14;
constexpr double shadowSigma = 24;
// Ring n covers radii n to n + 1 ring widths.
constexpr double ringWidth = 10;

// The zones by raw code: 0 the centre dot, 1 to 12 the top, left, bottom
// and right quarters of rings 1 to 3, 13 to 24 the whole rings 4 to 15. Ring
// n covers radii 10n to 10n + 10; each whole ring's inner circle runs against
// its outer one, which leaves the hole empty under the non-zero rule.
constexpr const char* zoneData[25] = {
    "M172,172m-10,0a10,10 0,1 1,20 0a10,10 0,1 1,-20 0",
    "m157.858,157.857 l7.071,7.071c3.976,-3.969 10.291,-3.85 14.141,0l0,0 7.071,-7.071 -0,-0c-7.81,-7.81 -20.474,-7.81 -28.284,0z",
    "m157.858,157.857 l-0,0c-7.81,7.81 -7.81,20.474 0,28.284l0,0 7.071,-7.071 -0,-0c-3.917,-3.927 -3.881,-10.26 0,-14.142l0,-0z",
    "m164.929,179.071 l-7.071,7.071c7.81,7.811 20.474,7.811 28.284,0l0,-0 -7.071,-7.071 -0,0c-3.914,3.914 -10.24,3.902 -14.142,0z",
    "m179.071,179.071 l7.071,7.071c7.81,-7.811 7.81,-20.474 -0,-28.284l-7.071,7.071c4.004,4.011 3.814,10.328 0,14.142z",
    "m150.787,150.786 l7.071,7.071c7.896,-7.848 20.53,-7.754 28.284,-0l7.071,-7.071c-11.716,-11.716 -30.711,-11.716 -42.426,-0z",
    "m150.787,150.786 l-0,0c-11.716,11.716 -11.715,30.711 0,42.426l7.071,-7.071c-7.792,-7.792 -7.804,-20.48 0,-28.284l0,-0z",
    "m157.858,186.142 l-7.071,7.071c11.716,11.716 30.711,11.716 42.426,0l0,-0 -7.071,-7.071 -0,0c-7.814,7.814 -20.501,7.783 -28.284,0z",
    "m186.142,186.142 l7.071,7.071c11.716,-11.716 11.715,-30.711 -0,-42.426l-7.071,7.071c7.982,8.125 7.59,20.673 -0,28.284z",
    "m143.716,143.715 l7.071,7.071c11.828,-11.828 30.794,-11.603 42.426,0l7.071,-7.071c-15.621,-15.621 -40.947,-15.621 -56.568,-0z",
    "m143.716,143.715c-15.621,15.621 -15.621,40.948 0,56.569l7.071,-7.071c-11.415,-11.415 -12.019,-30.313 0,-42.427z",
    "m150.787,193.213 l-7.071,7.071a40,40 0,0 0,56.569 0l-7.071,-7.071a30,30 0,0 1,-2.224 2.012,30 30,0 0,1 -2.414,1.78 30,30 0,0 1,-2.579 1.53,30 30,0 0,1 -2.719,1.265 30,30 0,0 1,-2.832 0.987,30 30,0 0,1 -2.916,0.699 30,30 0,0 1,-2.971 0.405,30 30,0 0,1 -2.997,0.106 30,30 0,0 1,-2.992 -0.194,30 30,0 0,1 -2.959,-0.491 30,30 0,0 1,-2.894 -0.784,30 30,0 0,1 -2.802,-1.069 30,30 0,0 1,-2.681 -1.344,30 30,0 0,1 -2.533,-1.605 30,30 0,0 1,-2.361 -1.849,30 30,0 0,1 -1.553,-1.447z",
    "m193.213,193.213 l7.071,7.071c15.621,-15.621 15.621,-40.948 -0,-56.568l-7.071,7.071c11.843,11.843 11.584,30.842 0,42.426z",
    "m172,122c-27.614,0 -50,22.386 -50,50 0,27.614 22.386,50 50,50 27.614,0 50,-22.386 50,-50 0,-27.614 -22.386,-50 -50,-50zM172,132c22.594,0.05 40,18.409 40,40 0,21.924 -17.738,39.97 -40,40 -22.066,0 -39.97,-17.873 -40,-40 0,-22.062 18.006,-40 40,-40z",
    "m172,112c-33.137,0 -60,26.863 -60,60 0,33.137 26.863,60 60,60 33.137,0 60,-26.863 60,-60 0,-33.137 -26.863,-60 -60,-60zM172,122c27.761,0.093 49.964,22.501 50,50 -0.091,27.912 -22.636,49.965 -50,50 -27.912,-0.091 -49.964,-22.637 -49.999,-50 0,-27.44 22.257,-49.96 49.999,-50z",
    "m172,102c-38.66,0 -70,31.34 -70,70 0,38.66 31.34,70 70,70 38.66,0 70,-31.34 70,-70 0,-38.66 -31.34,-70 -70,-70zM172,112c33.289,0.11 59.955,26.895 60,60 -0.109,33.154 -26.627,59.821 -60,60 -33.286,-0.109 -59.825,-26.761 -60,-60 0.109,-33.288 26.895,-59.955 60,-60z",
    "M172,92C127.817,92 92,127.817 92,172c0,44.183 35.817,80 80,80 44.183,0 80,-35.817 80,-80 0,-44.183 -35.817,-80 -80,-80zM172,102c38.68,0.128 69.949,31.311 70,70 -0.126,38.678 -31.313,69.949 -70,70 -39.08,-0.128 -69.949,-31.69 -70,-70 0.128,-38.628 31.154,-69.812 70,-70z",
    "M172,82C122.294,82 82,122.294 82,172c0,49.706 40.294,90 90,90 49.706,0 90,-40.294 90,-90 0,-49.706 -40.294,-90 -90,-90zM172,92c44.585,0.146 79.939,36.029 80,80 0,44.395 -36.029,79.94 -80,80 -44.774,-0.149 -79.94,-36.218 -80,-80 0.147,-44.742 36.218,-79.94 80,-80z",
    "M172,72C116.772,72 72,116.772 72,172c0,55.228 44.772,100 100,100 55.228,0 100,-44.772 100,-100 0,-55.228 -44.772,-100 -100,-100zM172,82c49.92,0.134 89.933,40.297 90,90 -0.332,49.92 -40.431,89.934 -90,90 -50.109,-0.143 -89.934,-40.621 -90,-90 0.332,-49.92 40.052,-89.744 90,-90z",
    "M172,62C111.249,62 62,111.249 62,172 62,232.751 111.249,282 172,282 232.751,282 282,232.751 282,172 282,111.249 232.751,62 172,62ZM172,72c55.412,0.134 99.925,44.733 100,100 -0.37,55.468 -44.923,99.925 -100,100 -55.279,0 -99.924,-44.732 -100,-100C72.181,116.721 116.543,72.265 172,72Z",
    "M172,52C105.726,52 52,105.726 52,172 52,238.274 105.726,292 172,292 238.274,292 292,238.274 292,172 292,105.726 238.274,52 172,52ZM172,62c61.204,0.216 109.92,49.417 110.001,110.001 -0.41,61.772 -49.794,109.92 -110.001,110.001 -61.773,-0.41 -109.92,-49.796 -110.001,-110.001 0,-60.446 49.036,-110.001 110.001,-110.001z",
    "M172,42C100.203,42 42,100.203 42,172 42,243.797 100.203,302 172,302 243.797,302 302,243.797 302,172 302,100.203 243.797,42 172,42ZM172,52c66.753,0.256 119.91,53.908 120,120.001 -0.19,66.559 -53.585,119.779 -120.001,120 -66.468,-0.095 -119.91,-53.908 -120,-120.001 0,-65.803 53.149,-119.908 120,-120z",
    "M172,32C94.68,32 32,94.68 32,172 32,249.32 94.68,312 172,312 249.32,312 312,249.32 312,172 312,94.68 249.32,32 172,32ZM172,42C245.471,42.268 302,101.563 302,172.001 301.738,245.397 242.437,302 171.999,302 98.066,301.471 42.094,242.169 42,172 42.262,99.944 100.222,42.097 172.001,42.001Z",
    "M172,22C89.157,22 22,89.157 22,172 22,254.843 89.157,322 172,322 254.843,322 322,254.843 322,172 322,89.157 254.843,22 172,22ZM172,32c78.201,0.19 139.898,63.359 139.999,139.999 -0.24,78.875 -63.897,139.9 -139.999,139.999C92.854,311.569 32.001,247.833 32.001,171.999 32.135,94.312 94.824,32.105 172,32Z",
    "M172,12C83.634,12 12,83.634 12,172 12,260.366 83.634,332 172,332 260.366,332 332,260.366 332,172 332,83.634 260.366,12 172,12ZM172,22C257.162,22.488 321.891,90.768 321.999,172 321.509,256.871 253.35,322.025 171.999,322 87.891,321.937 22.109,253.722 22,172 22.219,88.713 89.427,22.109 172,22Z",
};

// The printed markings: a pointer at 12 o'clock and a ring broken every 45°.
constexpr const char* silkData[9] = {
    "m165.325,11.379 l6.671,-9.237 6.744,9.338c-3.621,-0.335 -10.331,-0.269 -13.415,-0.101z",
    "m177.746,2.372 l6.792,9.399c31.459,1.529 70.396,16.812 96.329,42.034l6.562,-0.279 -0.259,-6.172C255.584,18.148 215.979,3.772 177.746,2.372Z",
    "m290.613,56.708 l6.09,0.255c27.971,29.488 44.038,71.399 44.891,108.472l-4.098,4.457 -4.734,-4.348C331.813,128.28 315.178,89.383 290.336,63.214Z",
    "m290.622,287.574 l6.09,-0.255c27.971,-29.488 44.038,-71.399 44.891,-108.472l-4.098,-4.457 -4.734,4.348c-0.948,37.264 -17.583,76.16 -42.425,102.33z",
    "m174.234,337.599 l4.485,4.127c40.63,-1.061 81.631,-19.324 108.457,-44.928l0.255,-6.05 -6.422,-0.274c-27.027,25.671 -66.298,41.402 -102.369,42.331z",
    "m169.76,337.601 l-4.485,4.127C124.645,340.666 83.644,322.404 56.818,296.799l-0.255,-6.05 6.422,-0.274c27.027,25.671 66.298,41.402 102.369,42.331z",
    "m53.38,287.576 l-6.09,-0.255C19.319,257.832 3.253,215.922 2.399,178.848l4.098,-4.457 4.734,4.348c0.948,37.264 17.583,76.16 42.425,102.33z",
    "m53.381,56.764 l-6.09,0.255C19.32,86.507 3.254,128.417 2.4,165.491l4.098,4.457 4.734,-4.348c0.948,-37.264 17.583,-76.16 42.425,-102.33z",
    "m166.246,2.395 l-6.792,9.399C127.995,13.323 89.057,28.606 63.125,53.828l-6.562,-0.279 0.259,-6.172C88.408,18.172 128.013,3.796 166.246,2.395Z",
};

struct TargetPaths {
  std::array<QPainterPath, 25> zones;
  std::array<QRectF, 25> zoneBounds;
  std::array<QPainterPath, 9> silk;
  QPainterPath centreDot;
};

const TargetPaths& paths() {
  static const TargetPaths built = [] {
    TargetPaths p;
    for (int i = 0; i < 25; ++i) {
      p.zones[i] = painterPathFromSvg(zoneData[i]);
      p.zoneBounds[i] = p.zones[i].boundingRect();
    }
    for (int i = 0; i < 9; ++i) p.silk[i] = painterPathFromSvg(silkData[i]);
    p.centreDot = p.zones[0];
    return p;
  }();
  return built;
}

// --- blurred discs ---------------------------------------------------------

// How much of a unit Gaussian centred `u` from the middle of a disc of radius
// `b` falls inside the disc: the blurred disc's value at distance u, both in
// sigmas. Integrated across the disc as the Gaussian's profile along x times
// the share of its y-spread inside the chord, over x = b sin t so that the
// integrand stays smooth at the disc's edge.
//
// By the trapezoid rule: at each end the integrand has either died away (8.5
// sigmas from u) or reached the disc's edge, where it is even about the end,
// so the rule's error falls faster than any power of the step. 32 steps are
// exact to 1e-12, as many as the four blurs of a first frame can afford at
// start-up (Simpson's rule needed 256 for that).
double discCoverage(double u, double b) {
  const double lo = std::max(-b, u - 8.5), hi = std::min(b, u + 8.5);
  if (lo >= hi) return 0;
  const double t0 = std::asin(lo / b), t1 = std::asin(hi / b);
  constexpr int n = 32;
  const double h = (t1 - t0) / n;
  auto f = [&](double t) {
    const double x = b * std::sin(t), halfChord = b * std::cos(t);
    const double d = x - u;
    return std::exp(-d * d / 2) / std::sqrt(2 * std::numbers::pi) * std::erf(halfChord / std::numbers::sqrt2) *
           halfChord;
  };
  double sum = (f(t0) + f(t1)) / 2;
  for (int i = 1; i < n; ++i) sum += f(t0 + i * h);
  return std::clamp(sum * h, 0.0, 1.0);
}

// The profile as stops of a gradient that runs from the radius where the
// blur begins to show (4 sigma inside the edge) to where it ends (4 sigma
// outside, coverage below 1e-4); inside, the gradient pads with its first
// stop. Spending the gradient's whole colour table on the blurred edge keeps
// its steps a small fraction of a sigma.
constexpr double blurReach = 4;

struct BlurProfile {
  double inner, outer;                            // in sigmas
  std::vector<std::pair<double, double>> stops;  // (position 0..1, coverage)
};

const BlurProfile& blurProfile(double radius, double sigma) {
  static std::map<std::pair<double, double>, BlurProfile> profiles;
  auto [it, fresh] = profiles.try_emplace({radius, sigma});
  BlurProfile& profile = it->second;
  if (fresh) {
    const double b = radius / sigma;
    profile.inner = std::max(0.0, b - blurReach);
    profile.outer = b + blurReach;
    // Stops every sigma/8: linear interpolation between them stays within
    // 1/1000 of the curve.
    const int steps = static_cast<int>(std::ceil((profile.outer - profile.inner) * 8));
    for (int i = 0; i <= steps; ++i) {
      const double u = profile.inner + (profile.outer - profile.inner) * i / steps;
      profile.stops.emplace_back(static_cast<double>(i) / steps, discCoverage(u, b));
    }
  }
  return profile;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

}  // namespace

double targetBackdropReach() {
  // The glows (sigma 16 and 4) and the halo (4 units larger, sigma 18) end
  // sooner than the shadow.
  return shadowOffset + blurReach * shadowSigma;
}

QRectF targetSquare(const QRectF& box) {
  const double s = std::min(box.width(), box.height());
  return QRectF(box.left() + (box.width() - s) / 2, box.top() + (box.height() - s) / 2, s, s);
}

const QPainterPath& targetZonePath(int raw) { return paths().zones.at(static_cast<std::size_t>(raw)); }

void fillBlurredDisc(QPainter& painter, QPointF at, double radius, const QColor& color, double sigma,
                     const QRectF& hidden) {
  if (color.alpha() == 0) return;  // the light theme's glows: nothing to see
  const BlurProfile& profile = blurProfile(radius, sigma);
  const double outer = profile.outer * sigma;
  QRadialGradient gradient(at, outer, at, profile.inner * sigma);
  QGradientStops stops;
  for (const auto& [position, coverage] : profile.stops) {
    stops.append({position, withAlpha(color, color.alphaF() * coverage)});
  }
  gradient.setStops(stops);
  QPainterPath area;
  area.setFillRule(Qt::OddEvenFill);
  area.addEllipse(at, outer, outer);
  if (!hidden.isEmpty()) area.addEllipse(hidden);
  // At its outer edge the blur has faded to nothing, so the edge needs no
  // anti-aliasing (which costs dearly on a circle this long); the hidden
  // disc's edge is covered.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(area, gradient);
  painter.restore();
}

// --- the painter -------------------------------------------------------------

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
    const TargetPaths& p = paths();
    QLinearGradient litFromAbove(0, 0, 0, targetDrawingSize);
    litFromAbove.setColorAt(0, colors->silk);
    litFromAbove.setColorAt(1, colors->silkShade);
    for (const QPainterPath& mark : p.silk) painter.fillPath(mark, litFromAbove);
    painter.fillPath(p.centreDot, litFromAbove);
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
  const TargetPaths& p = paths();
  for (std::size_t zone = centre ? 0 : 1; zone < (centre ? 1 : zoneMap->size()); ++zone) {
    if ((*zoneMap)[zone] <= 0) continue;
    const QColor tint = zoneMapColor(*colors, (*zoneMap)[zone], most);
    painter.fillPath(p.zones[zone], withAlpha(tint, tint.alphaF() * dim));
  }
}

void TargetPainter::paintZone(QPainter& painter, QSizeF size) const {
  if (!raw || dim <= 0) return;
  inDrawingSpace(painter, size, [&] {
    const TargetPaths& p = paths();
    const auto index = static_cast<std::size_t>(*raw);
    const QPainterPath& zone = p.zones.at(index);
    const QRectF& bounds = p.zoneBounds.at(index);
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

std::optional<std::pair<double, double>> zoneCircles(int raw) {
  // A quarter's outline has straight sides; every other zone is a whole ring
  // (the centre dot is ring 0, a disc).
  const TargetZone zone = TargetZone::fromRaw(raw);
  if (zone.quarter) return std::nullopt;
  return std::pair(zone.ring * ringWidth, (zone.ring + 1) * ringWidth);
}

void paintRippleInLayer(QPainter& painter, const QPainterPath& zone, const QRectF& bounds, double inner, double outer,
                        const QColor& color) {
  const QTransform toLogical = painter.transform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  QRectF reach = toLogical.mapRect(bounds.adjusted(-outer, -outer, outer, outer));
  if (painter.hasClipping()) reach &= painter.clipBoundingRect();
  const QRect pixels = QRectF(reach.topLeft() * ratio, reach.size() * ratio).toAlignedRect();
  if (pixels.isEmpty()) return;
  QImage layer(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  {
    QPainter l(&layer);
    l.setRenderHint(QPainter::Antialiasing);
    l.setTransform(toLogical * QTransform::fromScale(ratio, ratio) *
                   QTransform::fromTranslate(-pixels.left(), -pixels.top()));
    QPen pen(color, 2 * outer, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    l.strokePath(zone, pen);
    l.setCompositionMode(QPainter::CompositionMode_Clear);
    if (inner > 0) {
      pen.setWidthF(2 * inner);
      l.strokePath(zone, pen);
    }
    l.fillPath(zone, Qt::black);
  }
  layer.setDevicePixelRatio(ratio);
  painter.save();
  painter.resetTransform();
  painter.drawImage(QPointF(pixels.topLeft()) / ratio, layer);
  painter.restore();
}

void paintRippleAroundCircles(QPainter& painter, double innerRadius, double outerRadius, double inner, double outer,
                              const QColor& color) {
  // Stroking a circle of radius r w wide covers the annulus r - w/2 to
  // r + w/2, so what the layer would keep is one annulus outside the zone
  // and, for a ring, one inside its hole (never overlapping, as the band is
  // at most 10 units wide, the ring's own width).
  //
  // Each annulus is a radial gradient that rises from clear to the colour
  // over one device pixel at either edge, which is what anti-aliasing gives
  // an edge, filled over a slightly wider annulus without anti-aliasing:
  // for the big rings far cheaper than anti-aliasing curves that long.
  const QTransform& t = painter.transform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double pixel = 1.0 / (std::hypot(t.m11(), t.m12()) * ratio);  // one device pixel in drawing units
  const QPointF middle(centre, centre);
  QColor clear = color;
  clear.setAlpha(0);

  auto annulus = [&](double from, double to) {
    if (to <= from) return;
    const double half = pixel / 2;
    const double lo = std::max(0.0, from - 2 * pixel), hi = to + 2 * pixel;
    auto at = [&](double r) { return std::clamp((r - lo) / (hi - lo), 0.0, 1.0); };
    QGradientStops stops{{0.0, clear}, {at(from - half), clear}};
    if (to - from > pixel) {
      stops.append({{at(from + half), color}, {at(to - half), color}});
    } else {
      // Thinner than a pixel: as much colour as it covers of one.
      QColor faint = color;
      faint.setAlphaF(static_cast<float>(color.alphaF() * (to - from) / pixel));
      stops.append({at((from + to) / 2), faint});
    }
    stops.append({{at(to + half), clear}, {1.0, clear}});
    QRadialGradient gradient(middle, hi, middle, lo);
    gradient.setStops(stops);
    QPainterPath area;
    area.setFillRule(Qt::OddEvenFill);
    area.addEllipse(middle, hi, hi);
    if (lo > 0) area.addEllipse(middle, lo, lo);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(area, gradient);
    painter.restore();
  };
  annulus(outerRadius + inner, outerRadius + outer);
  if (innerRadius > 0) annulus(std::max(0.0, innerRadius - outer), innerRadius - inner);
}

double TargetPainter::reach() const {
  double reach = elapsed && raw && burstAt(*elapsed) > 0 ? faceRadius : 0.0;
  if (raw && dim > 0) {
    double outline = 0;
    if (const auto circles = zoneCircles(*raw)) {
      outline = circles->second;
    } else {
      const QRectF& b = paths().zoneBounds.at(static_cast<std::size_t>(*raw));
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

void TargetFrameCache::paint(QPainter& painter, QSize size, qreal ratio, const TargetPainter& frame, QMargins bleed,
                             const QRegion& area) {
  const Place at{size, bleed, ratio};
  if (!_backdrop.holds(frame, at, false)) {
    // The image covers the bleed too: the backdrop's blur fades out there.
    // It starts from the theme's background and covers every device pixel
    // of the view, so that the view is opaque and what lies beneath it is
    // never painted. Opaque, it is copied rather than blended.
    const QSizeF pixels = QSizeF(size) * ratio;
    QImage image(QSize(static_cast<int>(std::ceil(pixels.width())), static_cast<int>(std::ceil(pixels.height()))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(frame.colors->background);
    {
      QPainter p(&image);
      p.translate(bleed.left(), bleed.top());
      frame.paintBackdrop(p, boxOf(size, bleed));
    }
    if (frame.colors->background.alpha() == 255) image.reinterpretAsFormat(QImage::Format_RGB32);
    _backdrop = {std::move(image), frame, at};
  }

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
  painter.save();
  painter.translate(bleed.left(), bleed.top());
  frame.paintZone(painter, boxOf(size, bleed));
  painter.restore();

  // A later frame of the animation has time to spare: it prepares the next
  // shot's first frame.
  if (!first && frame.raw && !_start.holds(frame, at, false)) {
    makeFromBackdrop(_start, frame, at, [&](QPainter& p, QSizeF box) {
      paintFlash(p, frame, at, burstAt(Duration(0)));
      frame.paintMarkings(p, box);
    });
  }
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
