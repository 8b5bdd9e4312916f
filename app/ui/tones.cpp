/*
 * Converts sRGB colours to L*C*h and back, and finds the strongest chroma that fits sRGB at a
 * given lightness and hue. Both directions pass through linear RGB, XYZ and L*a*b*. toLinearRgb
 * also reports whether its result lies in the gamut, and tone searches on that answer.
 */
#include "app/ui/tones.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zentik {

namespace {

double toLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double fromLinear(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }
// The point where labF and labFInv change from curve to straight line. Both pieces of labF give d
// at t = d cubed (d/3 + 4/29 = 6/29), so there is no jump.
constexpr double d = 6.0 / 29.0;
double labF(double t) { return t > d * d * d ? std::cbrt(t) : t / (3 * d * d) + 4.0 / 29.0; }
double labFInv(double t) { return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0); }
constexpr double whiteX = 0.95047, whiteZ = 1.08883;
constexpr double pi = 3.14159265358979323846;

// Linear sRGB of an L*C*h colour; false when it lies outside the gamut.
bool toLinearRgb(const Lch& c, std::array<double, 3>& rgb) {
  const double a = c.c * std::cos(c.h * pi / 180), b = c.c * std::sin(c.h * pi / 180);
  const double fy = (c.l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
  const double x = whiteX * labFInv(fx), y = labFInv(fy), z = whiteZ * labFInv(fz);
  rgb = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
         0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
  constexpr double eps = 1e-6;
  return std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= -eps && v <= 1 + eps; });
}

}  // namespace

Lch toLch(const QColor& c) {
  const double r = toLinear(c.redF()), g = toLinear(c.greenF()), b = toLinear(c.blueF());
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  const double fx = labF(x / whiteX), fy = labF(y), fz = labF(z / whiteZ);
  const double l = 116 * fy - 16, a = 500 * (fx - fy), bb = 200 * (fy - fz);
  double h = std::atan2(bb, a) * 180 / pi;
  // atan2 answers in -180 to 180, so -90 becomes 270.
  if (h < 0) h += 360;
  return {l, std::hypot(a, bb), h};
}

QColor tone(double hue, double chroma, double tone) {
  std::array<double, 3> rgb{};
  double lo = 0, hi = chroma;
  if (!toLinearRgb({tone, hi, hue}, rgb)) {
    // lo stays at a chroma that fits and hi at one that does not; 24 halvings narrow a chroma of
    // 48 to about 0.000003.
    for (int i = 0; i < 24; ++i) {
      const double mid = (lo + hi) / 2;
      (toLinearRgb({tone, mid, hue}, rgb) ? lo : hi) = mid;
    }
    // The last probe may have been outside the gamut, so rgb is computed again at lo.
    toLinearRgb({tone, lo, hue}, rgb);
  }
  auto channel = [](double v) { return std::clamp(fromLinear(std::clamp(v, 0.0, 1.0)), 0.0, 1.0); };
  return QColor::fromRgbF(static_cast<float>(channel(rgb[0])), static_cast<float>(channel(rgb[1])),
                          static_cast<float>(channel(rgb[2])));
}

}  // namespace zentik
