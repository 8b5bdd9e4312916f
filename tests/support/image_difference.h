#pragma once
// Comparing rendered pictures in tests.

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace zentik::testing {

// The largest difference of any channel of any pixel of two images; images
// of different sizes differ by more than any two pixels can (256).
inline int maxDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

}  // namespace zentik::testing
