#include "platform/qt/painter_path.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace zentik {
namespace {

TEST(PainterPath, FillsWithTheNonZeroRuleSoReversedInnerOutlinesAreHoles) {
  // A square with a square hole drawn the other way round, and a square
  // inside drawn the same way round, which stays filled.
  const QPainterPath holed = painterPathFromSvg("M0,0h10v10h-10z M3,3v4h4v-4z");
  EXPECT_TRUE(holed.contains(QPointF(1, 1)));
  EXPECT_FALSE(holed.contains(QPointF(5, 5)));
  const QPainterPath solid = painterPathFromSvg("M0,0h10v10h-10z M3,3h4v4h-4z");
  EXPECT_TRUE(solid.contains(QPointF(5, 5)));
}

TEST(PainterPath, DrawingAfterACloseStartsWhereTheClosedOutlineBegan) {
  // Qt would start the line at (0,0) without the parser's explicit move.
  const QPainterPath p = painterPathFromSvg("m10,10 h10 v10 z l0,-5 l-5,0 z");
  EXPECT_TRUE(p.contains(QPointF(17, 15)));
  EXPECT_TRUE(p.contains(QPointF(8, 8)));
  EXPECT_FALSE(p.contains(QPointF(2, 2)));
  EXPECT_EQ(p.boundingRect(), QRectF(5, 5, 15, 15));
}

TEST(PainterPath, ACircleOfArcsFillsItsDisc) {
  const QPainterPath dot = painterPathFromSvg("M172,172m-10,0a10,10 0,1 1,20 0a10,10 0,1 1,-20 0");
  const QRectF box = dot.boundingRect();
  EXPECT_NEAR(box.left(), 162, 1e-6);
  EXPECT_NEAR(box.top(), 162, 1e-6);
  EXPECT_NEAR(box.width(), 20, 1e-6);
  EXPECT_NEAR(box.height(), 20, 1e-6);
  // Rendered, its area is that of the disc to within a percent.
  QImage image(40, 40, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(-152, -152);
  painter.fillPath(dot, Qt::black);
  painter.end();
  double covered = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) covered += qAlpha(image.pixel(x, y)) / 255.0;
  EXPECT_NEAR(covered, 3.14159265 * 100, 3.2);
}

TEST(PainterPathDeathTest, BuiltInDataThatDoesNotParseStopsWithTheReason) {
  EXPECT_DEATH(painterPathFromSvg("M0,0 L1"), "offset 7: expected a number");
}

}  // namespace
}  // namespace zentik
