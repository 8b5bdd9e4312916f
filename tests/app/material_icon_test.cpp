/*
 * Checks that each icon in use loads as a single plain SVG path and is painted in one colour at
 * any size asked for. The tests follow an icon from the asset folder through the parser to its
 * pixels, by way of a rendered image, a QIcon and a painter on a scaled device. Bad files are
 * written to a temporary folder or handed to the parser as bytes, and must end in an AssetError
 * carrying the asset's name. The last test needs the rsvg-convert program and fails without it.
 */
#include "app/ui/widgets/material_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <iostream>
#include <string>

#include "platform/resources/asset_bundle.h"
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
std::vector<std::uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The three counts need not add up to the image's area: pixels that are neither clearly right nor
// clearly wrong are left out.
struct Tally {
  int exact = 0, foreign = 0, transparent = 0;
};
Tally tally(const QImage& image, QColor color) {
  Tally t;
  // Without premultiplied alpha, so the channels of a half-clear pixel can be compared with the
  // wanted colour directly.
  const QImage img = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.alpha() == 0) {
        ++t.transparent;
      } else if (c.alpha() == 255 && c.rgb() == color.rgb()) {
        // Counts only fully opaque pixels with the very same RGB. For red 86, an opaque pixel of
        // red 88 is counted nowhere, and one of red 89 is foreign.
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
  // Made while the folder is still empty and used again after files are written, so the test
  // relies on the bundle looking at the folder when it is asked, not when it is built.
  const AssetBundle bundle(folder.path());
  try {
    checkMaterialIcons(bundle);
    FAIL() << "no error";
  } catch (const AssetError& e) {
    // The check stops at the first icon it can't load, in the order of materialIconsUsed().
    EXPECT_EQ(e.name(), materialIconsUsed().front().assetName());
    EXPECT_NE(std::string(e.what()).find("usb"), std::string::npos) << e.what();
  }
  // All present but one that is not an SVG.
  const AssetBundle real = defaultAssetBundle();
  // Copies the real icons first and then overwrites one, so that one file is the sole reason for
  // the second error.
  for (const MaterialIcon& icon : materialIconsUsed()) folder.write(icon.assetName(), real.loadBytes(icon.assetName()));
  folder.write(icons::settings.assetName(), bytes("<svg this is not"));
  try {
    checkMaterialIcons(bundle);
    FAIL() << "no error";
  } catch (const AssetError& e) {
    EXPECT_EQ(e.name(), icons::settings.assetName());
  }
}

// An icon file that is not one plain path in a 24 × 24 view box would be
// drawn otherwise than its author meant: it is refused, saying why.
TEST_F(MaterialIconTest, OnlyASinglePathIconIsAccepted) {
  const std::string ns = R"(xmlns="http://www.w3.org/2000/svg")";
  const std::string path = R"(<path d="M3 3h18v18H3z"/>)";
  // Puts the namespace into the root element. The case that must fail for lack of it therefore
  // writes its own root by hand.
  const auto svg = [&](const std::string& attributes, const std::string& content) {
    return "<svg " + ns + " " + attributes + ">" + content + "</svg>";
  };
  const std::string box = R"(width="24" height="24" viewBox="0 0 24 24")";
  struct Case {
    std::string document;
    const char* why;  // empty: accepted
  };
  // The first three are accepted despite an XML header, commas, units or spare blanks. "M3 3L" is
  // five characters long, so offset 5 is its end, where the L still wants a point. The cut to 40
  // characters stops right after the namespace, inside the opening tag, so the XML never closes.
  // Raw strings holding )" use the delimiter x, as a plain one would end there.
  const std::vector<Case> cases = {
      {svg(box, path), ""},
      {"<?xml version=\"1.0\"?>\n<!-- a comment -->\n" + svg(R"(viewBox="0,0,24,24")", "\n  " + path + "\n"), ""},
      {svg(R"(width="24px" height="24.0" viewBox=" 0 0 24 24 ")", path), ""},
      {svg(R"(width="48" height="48" viewBox="0 0 24 24")", path), "width=\"48\""},
      {svg(R"(viewBox="0 0 48 48")", path), "viewBox=\"0 0 48 48\""},
      {svg(R"(viewBox="0 -960 960 960")", path), "viewBox"},
      {svg(R"(width="24" height="24")", path), "no viewBox"},
      {svg(box + R"x( transform="scale(2)")x", path), "transform=\"scale(2)\""},
      {svg(box, R"(<path fill-rule="evenodd" d="M3 3h18v18H3z"/>)"), "fill-rule=\"evenodd\""},
      {svg(box, R"x(<path d="M3 3h18v18H3z" transform="rotate(45)"/>)x"), "transform"},
      {svg(box, R"(<path style="fill:red" d="M3 3h18v18H3z"/>)"), "style"},
      {svg(box, R"(<g>)" + path + "</g>"), "<g>"},
      {svg(box, path + path), "more than one <path>"},
      {svg(box, R"(<circle cx="12" cy="12" r="4"/>)"), "<circle>"},
      {svg(box, R"(<path d="M3 3h18v18H3z"><title>x</title></path>)"), "inside its <path>"},
      {svg(box, ""), "no <path>"},
      {svg(box, "<path/>"), "without path data"},
      {svg(box, R"(<path d=""/>)"), "empty path"},
      {svg(box, R"(<path d="M3 3L"/>)"), "bad path data at offset 5"},
      {svg(box, "hello" + path), "holds text"},
      {"<svg " + box + ">" + path + "</svg>", "not an SVG image"},
      {"<html/>", "not an SVG image"},
      {"<!DOCTYPE svg [<!ENTITY e \"M3 3h18v18H3z\">]>" + svg(box, R"(<path d="&e;"/>)"), "document type"},
      {svg(box, path).substr(0, 40), "not well-formed XML"},
      {"", "not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.document);
    const std::string name = "assets/icons/material/round/test.svg";
    if (*c.why == '\0') {
      const QPainterPath outline = parseMaterialIcon(name, bytes(c.document));
      // The accepted cases share one path, a square from 3 to 21 both ways, which gives the box 3,
      // 3, 18, 18.
      EXPECT_EQ(outline.boundingRect(), QRectF(3, 3, 18, 18));
      continue;
    }
    try {
      parseMaterialIcon(name, bytes(c.document));
      // FAIL() would leave the whole test here; this records the failure and goes on to the
      // remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const AssetError& e) {
      EXPECT_EQ(e.name(), name);
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
}

TEST_F(MaterialIconTest, QIconDrawsSharpAtAnySizeAndFadesWhenDisabled) {
  const QIcon icon = materialQIcon(icons::restartAlt, QColor(0x2E, 0x86, 0xAB));
  for (int size : {18, 28, 64}) {
    const QImage normal = icon.pixmap(size, size).toImage();
    EXPECT_EQ(normal.width(), size);
    // The bound grows with the size: more than 6 exact pixels at 18 and more than 21 at 64, enough
    // to tell a drawing from an empty pixmap.
    EXPECT_GT(tally(normal, QColor(0x2E, 0x86, 0xAB)).exact, size / 3);
  }
  const QImage disabled = icon.pixmap(QSize(28, 28), QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
  // Edge pixels are fainter than the fill, so the largest alpha stands for a fully covered pixel:
  // 0.38 × 255 is 96.9.
  int maxAlpha = 0;
  for (int y = 0; y < disabled.height(); ++y)
    for (int x = 0; x < disabled.width(); ++x) maxAlpha = std::max(maxAlpha, qAlpha(disabled.pixel(x, y)));
  EXPECT_NEAR(maxAlpha, 97, 2);  // 38 % of opaque
}

// Painted where the device has more pixels than the logical size, an icon
// is drawn at the device's resolution, not a small picture blown up.
TEST_F(MaterialIconTest, PaintedSharpAtEveryDevicePixelRatio) {
  for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    SCOPED_TRACE(ratio);
    // Each ratio gives a whole number (28, 35, 42, 56 and 84), so the cast cuts nothing off.
    const int pixels = static_cast<int>(28 * ratio);
    QImage painted(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter is opened, so that the logical 28 × 28 rectangle covers the full
    // image.
    painted.setDevicePixelRatio(ratio);
    painted.fill(Qt::transparent);
    {
      // The block ends the painter before the pixels are read.
      QPainter p(&painted);
      paintMaterialIcon(p, QRectF(0, 0, 28, 28), icons::settings, Qt::black);
    }
    // Drawn straight at the device's pixel count. A 28 pixel picture blown up would have softer
    // edges and differ by far more than 2.
    const QImage sharp = renderMaterialIcon(icons::settings, pixels, Qt::black);
    int worst = 0;
    for (int y = 0; y < pixels; ++y)
      for (int x = 0; x < pixels; ++x) worst = std::max(worst, std::abs(qAlpha(painted.pixel(x, y)) - qAlpha(sharp.pixel(x, y))));
    EXPECT_LE(worst, 2);
  }
}

// The icons as an SVG renderer of its own draws the same files (librsvg's
// rsvg-convert, which the build uses for the program's icon): the same
// shapes, to within edge pixels whose coverage the two rasterisers round
// differently. (Before QtSvg went, the icons were drawn both ways, QtSvg's
// and ours: not one pixel differed.)
TEST_F(MaterialIconTest, LookAsAnotherSvgRendererDrawsThem) {
  // Summed over all icons and sizes, so the limits at the end hold for the set as a whole, not
  // icon by icon.
  int worst = 0, differing = 0, total = 0;
  for (const MaterialIcon& icon : materialIconsUsed()) {
    const QString file = QString::fromStdString((defaultAssetBundle().root() / icon.assetName()).string());
    for (int size : {18, 24, 28, 48, 96}) {
      QProcess rsvg;
      rsvg.start(QStringLiteral("rsvg-convert"), {QStringLiteral("-w"), QString::number(size), QStringLiteral("-h"),
                                                   QString::number(size), file});
      const bool finished = rsvg.waitForFinished(30000);
      // A false result also covers a program that never started. The exit code is read only after
      // a finished run.
      if (!finished) rsvg.kill();
      ASSERT_TRUE(finished && rsvg.exitCode() == 0) << "rsvg-convert " << file.toStdString();
      const QImage reference = QImage::fromData(rsvg.readAllStandardOutput(), "PNG");
      // Stops the test on an unreadable or wrongly sized picture, before the loops below read
      // pixels outside it.
      ASSERT_EQ(reference.size(), QSize(size, size));
      const QImage ours = renderMaterialIcon(icon, size, Qt::black);
      for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
          const int d = std::abs(qAlpha(reference.pixel(x, y)) - qAlpha(ours.pixel(x, y)));
          worst = std::max(worst, d);
          differing += d > 16;
          ++total;
        }
      }
    }
  }
  std::cout << "largest alpha difference " << worst << ", pixels off by more than 16 of 255: " << differing
            << " of " << total << "\n";
  EXPECT_LE(worst, 64);
  // At most one pixel in 200. One icon gives 13204 pixels over the five sizes, which would allow
  // 66; integer division rounds the limit down.
  EXPECT_LE(differing, total / 200);
}

}  // namespace
}  // namespace zentik
