/*
 * Checks shaped lines of text by their measurements and by painted pixels: digit widths with and
 * without tabular figures, the sum of letter spacing and runs, line height, and colour per run.
 * The suite's setup starts Qt and registers the fonts before any line is shaped. Each test then
 * builds its own styles and lines and shares nothing else.
 */
#include "app/ui/widgets/tabular_text.h"
#include "app/ui/widgets/tabular_text_internal.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/ui/fonts.h"
#include "app/ui/theme.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

class TabularTextTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::qtApp();
    registerFonts();
  }
};

TEST_F(TabularTextTest, TabularFiguresAdvanceEquallyAndProportionalOnesDoNot) {
  struct Case {
    const char* name;
    TextStyle tabular, proportional;
  };
  // A copy that differs from the score style only in its emptied feature list, so a difference in
  // width can come from nothing else.
  TextStyle proportionalScore = scoreStyle(Qt::black);
  proportionalScore.features.clear();
  for (const Case& c : {Case{"shot line", brandStyle(Qt::black, 400, 18, {.tabular = true}), brandStyle(Qt::black, 400, 18)},
                        Case{"score", scoreStyle(Qt::black), proportionalScore}}) {
    SCOPED_TRACE(c.name);
    const double one = ShapedLine("1", c.tabular).width();
    const double eight = ShapedLine("8", c.tabular).width();
    EXPECT_GT(one, 0);
    EXPECT_DOUBLE_EQ(one, eight);
    // Without the feature the same font sets "1" narrower: the feature is what
    // makes them equal.
    EXPECT_LT(ShapedLine("1", c.proportional).width(), ShapedLine("8", c.proportional).width() - 0.5);
    // So every pair of digits is as wide as "88".
    EXPECT_DOUBLE_EQ(ShapedLine("11", c.tabular).width(), ShapedLine("88", c.tabular).width());
  }
}

TEST_F(TabularTextTest, LetterSpacingAndRunsAddUp) {
  const TextStyle plain = brandStyle(Qt::black, 600, 24);
  const TextStyle spaced = brandStyle(Qt::black, 600, 24, {.letterSpacing = 0.5});
  const ShapedLine a("Left", plain), b("Left", spaced);
  // One advance per letter: the factor of 4 below relies on no letters being merged.
  ASSERT_EQ(ShapedLineInternals::advances(a).size(), 4u);
  // The spacing follows the last letter too, so four letters add 2.0, not 1.5.
  EXPECT_NEAR(b.width() - a.width(), 4 * 0.5, 1e-9);

  const TextStyle muted = brandStyle(Qt::gray, 400, 18, {.tabular = true});
  const ShapedLine two({{"Shot 1", muted}, {"  \u00B7  09:05:03", muted}});
  const ShapedLine one("Shot 1  \u00B7  09:05:03", muted);
  EXPECT_NEAR(two.width(), one.width(), 1e-6);
}

TEST_F(TabularTextTest, ALineHeightOfOneIsExactlyTheSize) {
  const ShapedLine score("15", scoreStyle(Qt::black));
  EXPECT_NEAR(score.height(), 480, 1e-9);
  EXPECT_GT(score.ascent(), score.descent());
  const ShapedLine natural("15", brandStyle(Qt::black, 400, 18));
  EXPECT_GT(natural.height(), 18);  // the font's own ascent and descent
}

TEST_F(TabularTextTest, PaintsEachRunInItsColourWithinTheLineBox) {
  const ShapedLine line({{"88", brandStyle(QColor(255, 0, 0), 700, 40)}, {"88", brandStyle(QColor(0, 0, 255), 700, 40)}});
  // Two spare pixels on each side match the paint origin and absorb the fraction the casts cut
  // off.
  QImage image(static_cast<int>(line.width()) + 4, static_cast<int>(line.height()) + 4, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    line.paint(p, {2, 2});
  }
  int red = 0, blue = 0;
  // Both runs are equally wide, so their boundary falls here.
  const int middle = image.width() / 2;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Edge pixels blended with white fail the thresholds and count for neither colour. Red in
      // the right half costs 1000, so strays aren't hidden among well-placed pixels.
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) red += x < middle ? 1 : -1000;
      if (c.blue() > 200 && c.green() < 60 && c.red() < 60) blue += x >= middle ? 1 : -1000;
    }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(blue, 50);
  const QRectF ink = ShapedLineInternals::inkBounds(line);
  EXPECT_GE(ink.top(), 0);
  EXPECT_LE(ink.bottom(), line.height());
}

}  // namespace
}  // namespace zentik
