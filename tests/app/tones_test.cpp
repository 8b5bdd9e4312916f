#include "app/ui/tones.h"

#include <gtest/gtest.h>

namespace zentik {
namespace {

TEST(Tones, KnownColoursInLch) {
  // CIE L*C*h (D65) of sRGB's corners, as colour references list them.
  struct Case {
    QColor color;
    double l, c, h;
  };
  for (const Case& k : {Case{Qt::white, 100, 0, -1}, Case{Qt::black, 0, 0, -1}, Case{QColor(255, 0, 0), 53.24, 104.55, 40.0},
                        Case{QColor(0, 0, 255), 32.30, 133.81, 306.29}, Case{QColor(0, 255, 0), 87.73, 119.78, 136.02}}) {
    SCOPED_TRACE(k.color.name().toStdString());
    const Lch lch = toLch(k.color);
    EXPECT_NEAR(lch.l, k.l, 0.05);
    EXPECT_NEAR(lch.c, k.c, 0.05);
    if (k.h >= 0) {
      EXPECT_NEAR(lch.h, k.h, 0.05);
    }
  }
}

TEST(Tones, ATonesLightnessIsTheOneAskedAtAnyHueWithTheChromaSRgbAllows) {
  for (double hue : {0.0, 40.0, 120.0, 230.0, 306.0}) {
    for (double lightness : {20.0, 50.0, 80.0}) {
      SCOPED_TRACE(testing::Message() << "hue " << hue << ", tone " << lightness);
      // Modest chroma fits the gamut at these tones: kept as asked.
      const Lch modest = toLch(tone(hue, 8, lightness));
      EXPECT_NEAR(modest.l, lightness, 0.5);
      EXPECT_NEAR(modest.c, 8, 1.0);
      // Far more chroma than sRGB holds: as much as fits, the lightness kept.
      const Lch vivid = toLch(tone(hue, 200, lightness));
      EXPECT_NEAR(vivid.l, lightness, 0.5);
      EXPECT_LT(vivid.c, 200);
      EXPECT_GT(vivid.c, modest.c);
    }
  }
  EXPECT_EQ(tone(230, 40, 0).name(), "#000000");
  EXPECT_EQ(tone(230, 40, 100).name(), "#ffffff");
}

}  // namespace
}  // namespace zentik
