#include "app/ui/widgets/blurred_disc.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <vector>

namespace zentik {

namespace {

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
    profile.inner = std::max(0.0, b - blurredDiscReach);
    profile.outer = b + blurredDiscReach;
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

}  // namespace

void fillBlurredDisc(QPainter& painter, QPointF at, double radius, const QColor& color, double sigma,
                     const QRectF& hidden) {
  if (color.alpha() == 0) return;  // the light theme's glows: nothing to see
  const BlurProfile& profile = blurProfile(radius, sigma);
  const double outer = profile.outer * sigma;
  QRadialGradient gradient(at, outer, at, profile.inner * sigma);
  QGradientStops stops;
  for (const auto& [position, coverage] : profile.stops) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * coverage, 0.0, 1.0)));
    stops.append({position, c});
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

}  // namespace zentik
