#include "app/ui/widgets/material_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <string>

#include "app/ui/theme.h"
#include "platform/asset_bundle.h"
#include "tests/support/asset_folder.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

class MaterialIconTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::qtApp(); }
};

// Opaque pixels that are exactly `color`, and clearly visible pixels of any
// other colour (edge pixels of low alpha lose precision to premultiplying).
struct Tally {
  int exact = 0, foreign = 0, transparent = 0;
};
Tally tally(const QImage& image, QColor color) {
  Tally t;
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() == 0) {
        ++t.transparent;
      } else if (c.alpha() == 255 && c.rgb() == color.rgb()) {
        ++t.exact;
      } else if (c.alpha() > 160 && (std::abs(c.red() - color.red()) > 2 || std::abs(c.green() - color.green()) > 2 ||
                                     std::abs(c.blue() - color.blue()) > 2)) {
        ++t.foreign;
      }
    }
  }
  return t;
}

TEST_F(MaterialIconTest, EveryIconTheScreensUseIsInTheAssetFolder) {
  EXPECT_NO_THROW(checkMaterialIcons());
  for (const MaterialIcon& icon : materialIconsUsed()) {
    SCOPED_TRACE(icon.assetName());
    const Tally t = tally(renderMaterialIcon(icon, 48, QColor(0x56, 0x68, 0x74)), QColor(0x56, 0x68, 0x74));
    EXPECT_GT(t.exact, 40);       // drawn, in the one colour
    EXPECT_EQ(t.foreign, 0);      // and nothing else
    EXPECT_GT(t.transparent, 0);  // on a clear ground
  }
}

TEST_F(MaterialIconTest, RoundAndOutlinedAreDifferentDrawings) {
  EXPECT_EQ(icons::settings.assetName(), "assets/icons/material/outlined/settings.svg");
  EXPECT_EQ(icons::usbOff.assetName(), "assets/icons/material/round/usb_off.svg");
  EXPECT_NE(renderMaterialIcon(icons::usb, 32, Qt::black), renderMaterialIcon(icons::usbOff, 32, Qt::black));
}

TEST_F(MaterialIconTest, AMissingOrBrokenIconIsAnErrorThatNamesIt) {
  testing::TempAssetFolder folder;
  const AssetBundle bundle(folder.path());
  try {
    checkMaterialIcons(bundle);
    FAIL() << "no error";
  } catch (const AssetError& e) {
    EXPECT_EQ(e.name(), materialIconsUsed().front().assetName());
    EXPECT_NE(std::string(e.what()).find("usb"), std::string::npos) << e.what();
  }
  // All present but one that is not an SVG.
  const AssetBundle real = defaultAssetBundle();
  for (const MaterialIcon& icon : materialIconsUsed()) folder.write(icon.assetName(), real.loadBytes(icon.assetName()));
  const std::string text = "<svg this is not";
  folder.write(icons::settings.assetName(), std::vector<std::uint8_t>(text.begin(), text.end()));
  try {
    checkMaterialIcons(bundle);
    FAIL() << "no error";
  } catch (const AssetError& e) {
    EXPECT_EQ(e.name(), icons::settings.assetName());
  }
}

TEST_F(MaterialIconTest, QIconDrawsSharpAtAnySizeAndFadesWhenDisabled) {
  const QIcon icon = materialQIcon(icons::restartAlt, QColor(0x2E, 0x86, 0xAB));
  for (int size : {18, 28, 64}) {
    const QImage normal = icon.pixmap(size, size).toImage();
    EXPECT_EQ(normal.width(), size);
    EXPECT_GT(tally(normal, QColor(0x2E, 0x86, 0xAB)).exact, size / 3);
  }
  const QImage disabled = icon.pixmap(QSize(28, 28), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  int maxAlpha = 0;
  for (int y = 0; y < disabled.height(); ++y)
    for (int x = 0; x < disabled.width(); ++x) maxAlpha = std::max(maxAlpha, qAlpha(disabled.pixel(x, y)));
  EXPECT_NEAR(maxAlpha, 97, 2);  // 38 % of opaque
}

TEST_F(MaterialIconTest, TheIconViewTakesTheThemesMutedColourAndFollowsAChange) {
  QWidget root;
  root.resize(80, 80);
  auto* layout = new QVBoxLayout(&root);
  auto* view = new MaterialIconView(icons::usb, 64);
  layout->addWidget(view);
  installTheme(&root, buildTheme(Brightness::light));
  EXPECT_EQ(view->sizeHint(), QSize(64, 64));
  EXPECT_GT(tally(view->grab().toImage(), ScoreboardColors::light()->muted).exact, 200);

  installTheme(&root, buildTheme(Brightness::dark));
  const QImage dark = view->grab().toImage();
  EXPECT_GT(tally(dark, ScoreboardColors::dark()->muted).exact, 200);
  EXPECT_EQ(tally(dark, ScoreboardColors::light()->muted).exact, 0);

  view->setColor(QColor(Qt::red));
  EXPECT_GT(tally(view->grab().toImage(), Qt::red).exact, 200);
}

}  // namespace
}  // namespace zentik
