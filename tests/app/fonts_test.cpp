/*
 * Loads the interface fonts from good and bad asset folders and checks both outcomes: an error
 * that names the font at fault, or styles that resolve to the loaded families. Qt's font database
 * needs the application object, so the suite creates it before its first test.
 */
#include "app/ui/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <string>

#include "app/ui/theme.h"
#include "app/ui/ui_assets.h"
#include "platform/resources/asset_bundle.h"
#include "tests/support/asset_folder.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

class FontsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::qtApp(); }
};

// Gives the asset's name and the message joined by " | ", or an empty string when loading
// succeeds, in which case the searches below find nothing and fail.
std::string errorOf(const AssetBundle& bundle) {
  try {
    loadUiAssets(bundle);
  } catch (const AssetError& e) {
    return e.name() + " | " + e.what();
  }
  return "";
}

TEST_F(FontsTest, AMissingOrUnloadableFontStopsStartUpWithItsName) {
  testing::TempAssetFolder folder;
  const AssetBundle bundle(folder.path());
  EXPECT_NE(errorOf(bundle).find("packages/zentik_core/assets/fonts/Inter-Regular.ttf"), std::string::npos);

  // Every file present but Saira Condensed, which is not a font.
  const AssetBundle real = defaultAssetBundle();
  // The brand fonts are copied from the real bundle so that loading gets past them and reaches
  // Saira Condensed.
  for (const FontAsset& f : brandFontAssets()) folder.write(f.asset, real.loadBytes(f.asset));
  folder.write("assets/fonts/SairaCondensed-Bold.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
  EXPECT_NE(errorOf(bundle).find("assets/fonts/SairaCondensed-Bold.ttf | "), std::string::npos) << errorOf(bundle);

  // A font file of the wrong family in Saira's place.
  folder.write("assets/fonts/SairaCondensed-Bold.ttf", real.loadBytes(brandFontAssets().front().asset));
  EXPECT_NE(errorOf(bundle).find("declares the family \"Inter\""), std::string::npos) << errorOf(bundle);
}

TEST_F(FontsTest, TheBrandStylesResolveToTheRegisteredFontsAndNoFallback) {
  ASSERT_NO_THROW(loadUiAssets());
  EXPECT_TRUE(QFontDatabase::families().contains("Inter"));
  EXPECT_TRUE(QFontDatabase::families().contains(scoreFontFamily));
  for (int weight : {400, 500, 600, 700}) {
    // QFontInfo describes the font Qt matched, not the one asked for, so a fallback would show
    // here.
    const QFontInfo info(brandStyle(Qt::black, weight, 18).font());
    EXPECT_EQ(info.family(), "Inter") << weight;
    EXPECT_EQ(info.weight(), weight);
    EXPECT_FALSE(fontData("Inter", weight).isEmpty());
  }
  const QFontInfo score(scoreStyle(Qt::black).font());
  EXPECT_EQ(score.family(), scoreFontFamily);
  EXPECT_EQ(score.weight(), 700);
  // Each weight is its own file.
  EXPECT_NE(fontData("Inter", 400), fontData("Inter", 700));
  // Comparing addresses shows that 450 is served by the very entry stored for 400, not by an equal
  // copy.
  EXPECT_EQ(&fontData("Inter", 450), &fontData("Inter", 400));
}

}  // namespace
}  // namespace zentik
