#include "app/ui/widgets/blurred_disc.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/image_difference.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

using testing::maxDifference;

class BlurredDiscTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::qtApp(); }
};

// A hard disc's coverage of each pixel (16 x 16 samples a pixel), then
// blurred pixel by pixel with a sampled Gaussian kernel: the slow way.
std::vector<double> referenceBlur(int size, double cx, double cy, double radius, double sigma) {
  std::vector<double> a(size * size, 0.0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
      if (d < radius - 1) {
        a[y * size + x] = 1;
      } else if (d < radius + 1) {
        int in = 0;
        for (int i = 0; i < 16; ++i)
          for (int j = 0; j < 16; ++j) in += std::hypot(x + (i + 0.5) / 16 - cx, y + (j + 0.5) / 16 - cy) < radius;
        a[y * size + x] = in / 256.0;
      }
    }
  const int reach = static_cast<int>(std::ceil(5 * sigma));
  std::vector<double> kernel(2 * reach + 1);
  double total = 0;
  for (int i = -reach; i <= reach; ++i) total += kernel[i + reach] = std::exp(-i * i / (2 * sigma * sigma));
  for (double& k : kernel) k /= total;
  std::vector<double> rows(size * size, 0), out(size * size, 0);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int i = -reach; i <= reach; ++i)
        if (x + i >= 0 && x + i < size) rows[y * size + x] += kernel[i + reach] * a[y * size + x + i];
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      for (int i = -reach; i <= reach; ++i)
        if (y + i >= 0 && y + i < size) out[y * size + x] += kernel[i + reach] * rows[(y + i) * size + x];
  return out;
}

TEST_F(BlurredDiscTest, BlurredDiscsMatchAPixelBlurOfTheDisc) {
  // The four blurs of the target, their radius to sigma ratios kept, at a
  // size where the slow reference stays quick.
  const struct {
    double radius, sigma;
  } cases[] = {{172, 16}, {172, 4}, {176, 18}, {172, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "radius " << c.radius << ", sigma " << c.sigma);
    // Small enough for a quick reference, with sigma at least 4 pixels as
    // on a real screen (the target is over 300 pixels wide there).
    const double k = std::max(50.0 / c.radius, 4.0 / c.sigma);
    const double radius = c.radius * k, sigma = c.sigma * k;
    const int size = static_cast<int>(std::ceil(2 * (radius + 5 * sigma))) + 4;
    const double mid = size / 2.0 + 0.3;  // off the pixel grid on purpose
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      fillBlurredDisc(p, QPointF(mid, mid), radius, Qt::white, sigma);
    }
    const std::vector<double> want = referenceBlur(size, mid, mid, radius, sigma);
    double worst = 0;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) worst = std::max(worst, std::abs(qAlpha(image.pixel(x, y)) - 255 * want[y * size + x]));
    EXPECT_LT(worst, 1.5);  // levels out of 255: no more than rounding
  }
}

TEST_F(BlurredDiscTest, ABlurredDiscWithAHiddenPartIsTheSameOnceThatPartIsCovered) {
  // As the face covers the blurs beneath it: an opaque disc over the blur,
  // and the blur leaving out a disc one unit inside it.
  const QPointF mid(200.3, 214.6), coverCentre(200.3, 200.3);
  const double cover = 150;
  for (double sigma : {4.0, 24.0}) {
    SCOPED_TRACE(sigma);
    auto paint = [&](const QRectF& hidden) {
      QImage image(400, 420, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::white);
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      fillBlurredDisc(p, mid, 150, QColor(10, 40, 90, 160), sigma, hidden);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(30, 30, 30));
      p.drawEllipse(coverCentre, cover, cover);
      return image;
    };
    const QImage whole = paint(QRectF());
    const QImage hidden = paint(QRectF(coverCentre, QSizeF()).adjusted(-cover + 1, -cover + 1, cover - 1, cover - 1));
    EXPECT_LE(maxDifference(whole, hidden), 1);
    // What shows beside the cover is the blur's.
    EXPECT_NE(hidden.pixelColor(200, 372), QColor(Qt::white));
  }
}

}  // namespace
}  // namespace zentik
