/*
 * Paints the logo into transparent square images and judges it by the alpha of its pixels, so no
 * stored picture is needed to compare with. The outline is checked first in design coordinates,
 * then as ink at three sizes, and last through the widget, which must show the same mark in the
 * theme's colour. The fixture creates the Qt application once before the first test, which the
 * widget needs.
 */
#include "app/ui/widgets/logo.h"
#include "app/ui/widgets/logo_internal.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>

#include "app/ui/theme.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

class LogoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::qtApp(); }
};

QImage draw(const LogoPainter& painter, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(size, size));
  return image;
}

// Mean alpha from 0 (clear) to 1 (solid). Partly covered edge pixels count by their share, which
// keeps small and large drawings comparable.
double coverage(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
  return sum / (image.width() * image.height());
}

TEST_F(LogoTest, FiveShapesInsideTheDesignSquare) {
  const auto& paths = logoPaths();
  const QRectF square(0, 0, logoDesignSize, logoDesignSize);
  for (const QPainterPath& p : paths) {
    EXPECT_FALSE(p.isEmpty());
    EXPECT_TRUE(square.contains(p.boundingRect()));
  }
  // The ring's middle is open: its centre is not filled, its band is.
  EXPECT_FALSE(paths[0].contains(QPointF(132.29, 132.29)));
  EXPECT_TRUE(paths[0].contains(QPointF(132.29, 12)));
}

TEST_F(LogoTest, DifferentSizesAreTheSameDrawingScaled) {
  const LogoPainter painter(Qt::black);
  const QImage small = draw(painter, 34), large = draw(painter, 44), big = draw(painter, 264);
  // The share of the square that is inked does not depend on the size.
  EXPECT_NEAR(coverage(small), coverage(big), 0.02);
  EXPECT_NEAR(coverage(large), coverage(big), 0.02);
  // The same places are ink and ground: the centre of the Z's diagonal, the ring's hole.
  for (const QImage* img : {&small, &large, &big}) {
    // Takes design coordinates to pixels. For a square of about 264.58, twice the ring's centre, a
    // 34 pixel image gives k of about 0.1285, so 132 lands on pixel 16, 40 on 5 and 13 on 1.
    const double k = img->width() / logoDesignSize;
    EXPECT_GT(qAlpha(img->pixel(int(132 * k), int(132 * k))), 200);
    EXPECT_LT(qAlpha(img->pixel(int(132 * k), int(40 * k))), 40);
    EXPECT_GT(qAlpha(img->pixel(int(132 * k), int(13 * k))), 200);
  }
}

TEST_F(LogoTest, OnlyTheColourCallsForARepaint) {
  EXPECT_FALSE(shouldRepaint(LogoPainter(Qt::red), LogoPainter(QColor(255, 0, 0))));
  EXPECT_TRUE(shouldRepaint(LogoPainter(Qt::red), LogoPainter(Qt::blue)));
}

TEST_F(LogoTest, TheWidgetIsTheAccessibleMarkInTheThemesForeground) {
  QWidget root;
  installTheme(&root, buildTheme(Brightness::dark));
  // No colour of its own is passed, so it comes from the theme already installed on the parent.
  auto* logo = new ZentikLogo(34, std::nullopt, &root);
  logo->resize(logo->sizeHint());
  EXPECT_EQ(logo->sizeHint(), QSize(34, 34));
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(logo);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->text(QAccessible::Name), "Zentik");
  const QImage image = logo->grab().toImage();
  const QColor centre = image.pixelColor(17, 17);
  EXPECT_EQ(centre.rgb(), ScoreboardColors::dark()->foreground.rgb());
}

}  // namespace
}  // namespace zentik
