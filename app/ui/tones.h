#pragma once
// Colours by lightness, for the themes' colour schemes (theme.h): CIE
// L*a*b* under the D65 white point, in its polar form L*C*h, over sRGB.
//
// A tone is a colour of a given perceived lightness (L*, 0 black to 100
// white) at a hue, with as much of the asked chroma as sRGB can show there:
// tones of one hue at 10 and 90 read on each other whatever the hue.

#include <QColor>

namespace zentik {

struct Lch {
  double l, c, h;  // lightness 0 to 100, chroma, hue in degrees (0 to 360)
};

// The L*C*h of an sRGB colour (its alpha is ignored).
Lch toLch(const QColor& color);

// The colour of lightness `tone` (0 to 100) at `hue`, with as much of
// `chroma` as sRGB can show at that lightness.
QColor tone(double hue, double chroma, double tone);

}  // namespace zentik
