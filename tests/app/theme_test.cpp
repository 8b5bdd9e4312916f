/*
 * Checks how a theme is built, mixed and handed to widgets. buildTheme turns a brightness into a
 * colour scheme, a Qt palette, text styles and a shared colour set. lerp and lerpTheme mix two of
 * these, and installTheme puts the result on a widget, where ScoreboardColors::of finds it from
 * any widget below. Colour sets compare by object, so a fresh mix counts as a change even when its
 * colours are equal to the old ones. Looking up colours with no theme above the widget ends the
 * process.
 */
#include "app/ui/theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

#include "core/brand/brand.h"
#include "tests/support/qt_app.h"

namespace zentik {
namespace {

// Reduces a colour to 8 bits per channel in the order 0xAARRGGBB, so it can be compared with hex
// literals. QColor's own comparison also looks at the colour spec and 16-bit channels, and would
// tell apart colours that look the same.
QRgb argb(const QColor& c) { return c.rgba(); }

class ThemeTest : public ::testing::Test {
 protected:
  // Runs before the suite's first test, because Qt needs an application object before any QWidget
  // is constructed.
  static void SetUpTestSuite() { testing::qtApp(); }
};

TEST_F(ThemeTest, BuildThemeTakesTheOverridesFromTheColourSet) {
  struct Case {
    Brightness brightness;
    QRgb background, primary, icon, onSurface;
  };
  for (const Case& c : {Case{Brightness::dark, 0xFF0B0F12, 0xFF5AB1D6, 0xFF8C9BA6, 0xFFEEF3F6},
                        Case{Brightness::light, 0xFFF3F6F8, 0xFF2E86AB, 0xFF566874, 0xFF0F1A21}}) {
    const ScoreboardTheme t = buildTheme(c.brightness);
    SCOPED_TRACE(c.brightness == Brightness::dark ? "dark" : "light");
    EXPECT_EQ(argb(t.scaffoldBackground), c.background);
    EXPECT_EQ(argb(t.scheme.surface), c.background);
    EXPECT_EQ(argb(t.scheme.primary), c.primary);
    EXPECT_EQ(argb(t.scheme.onSurface), c.onSurface);
    // One expected value serves both checks: icons are drawn in the scheme's on-surface-variant
    // colour.
    EXPECT_EQ(argb(t.scheme.onSurfaceVariant), c.icon);
    EXPECT_EQ(argb(t.iconTheme.color), c.icon);
    EXPECT_EQ(t.iconTheme.size, 28);
    // The Qt palette has to repeat the scheme, so that stock widgets match the ones that read the
    // scheme directly.
    EXPECT_EQ(argb(t.palette.color(QPalette::Window)), c.background);
    EXPECT_EQ(argb(t.palette.color(QPalette::WindowText)), c.onSurface);
    EXPECT_EQ(argb(t.palette.color(QPalette::Highlight)), c.primary);
    EXPECT_EQ(t.fontFamily, "Inter");
    // Compares objects, not fields: the theme must carry the shared set itself, not a copy of it.
    EXPECT_EQ(t.colors, c.brightness == Brightness::dark ? ScoreboardColors::dark() : ScoreboardColors::light());
    // Tooltips: Inter 500 at 16 in the scheme's on-inverse-surface colour.
    EXPECT_EQ(t.tooltipStyle.weight, 500);
    EXPECT_EQ(t.tooltipStyle.size, 16);
    EXPECT_EQ(argb(t.tooltipStyle.color), argb(t.scheme.onInverseSurface));
  }
}

TEST_F(ThemeTest, SeededSchemeColoursAreTonesOfTheSeedThatReadOnEachOther) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    // Copies the scheme out of the temporary theme, which is gone at the end of this statement.
    const ColorScheme s = buildTheme(b).scheme;
    const bool light = b == Brightness::light;
    // Containers and their text sit at opposite ends of the lightness range.
    EXPECT_EQ(s.primaryContainer.lightness() > s.onPrimaryContainer.lightness(), light);
    // Both sides flip with the brightness. In light the inverse surface is the darker of the pair,
    // so the comparison is true and equals light; in dark both are false.
    EXPECT_EQ(s.inverseSurface.lightness() < s.onInverseSurface.lightness(), light);
    EXPECT_GT(std::abs(s.surfaceContainerHigh.lightness() - s.onInverseSurface.lightness()), 0);
    // The seed's hue (a blue) carries into the tonal roles.
    EXPECT_NEAR(s.primaryContainer.hslHue(), QColor::fromRgba(themeSeedColor).hslHue(), 12);
    EXPECT_EQ(s.error.red() > s.error.blue(), true);
  }
}

TEST_F(ThemeTest, ColourSetsCompareByIdentityOnly) {
  EXPECT_EQ(ScoreboardColors::light(), ScoreboardColors::light());
  // Two separate builds share one set, so rebuilding the same theme does not look like a colour
  // change.
  EXPECT_EQ(buildTheme(Brightness::dark).colors, buildTheme(Brightness::dark).colors);
  // Equal fields, different objects: a change.
  const ColorsRef copy = ScoreboardColors::light()->lerp(ScoreboardColors::light(), 0.5);
  EXPECT_NE(copy, ScoreboardColors::light());
  // Mixing a colour with itself gives the same colour, so only the object's identity differs here.
  EXPECT_EQ(argb(copy->background), argb(ScoreboardColors::light()->background));
}

TEST_F(ThemeTest, LerpBetweenTheSetsEndsOnEachSetAndInterpolatesEachChannel) {
  const ColorsRef& light = ScoreboardColors::light();
  const ColorsRef& dark = ScoreboardColors::dark();
  const ColorsRef atStart = light->lerp(dark, 0);
  const ColorsRef atEnd = light->lerp(dark, 1);
  const ColorsRef half = light->lerp(dark, 0.5);
  struct Field {
    const char* name;
    // A pointer to member lets one loop read the same field from several sets.
    QColor ScoreboardColors::* field;
  };
  // A colour added to the set is checked only once it is listed here as well.
  for (const Field& f : {Field{"background", &ScoreboardColors::background},
                         Field{"foreground", &ScoreboardColors::foreground}, Field{"muted", &ScoreboardColors::muted},
                         Field{"accent", &ScoreboardColors::accent}, Field{"statusLive", &ScoreboardColors::statusLive},
                         Field{"statusWarning", &ScoreboardColors::statusWarning},
                         Field{"statusIdle", &ScoreboardColors::statusIdle}, Field{"face", &ScoreboardColors::face},
                         Field{"faceHighlight", &ScoreboardColors::faceHighlight},
                         Field{"faceShade", &ScoreboardColors::faceShade}, Field{"silk", &ScoreboardColors::silk},
                         Field{"silkShade", &ScoreboardColors::silkShade}, Field{"hit", &ScoreboardColors::hit},
                         Field{"hitShade", &ScoreboardColors::hitShade}, Field{"shadow", &ScoreboardColors::shadow},
                         Field{"halo", &ScoreboardColors::halo}, Field{"rim", &ScoreboardColors::rim},
                         Field{"glow", &ScoreboardColors::glow}, Field{"zoneMapLow", &ScoreboardColors::zoneMapLow},
                         Field{"zoneMapHigh", &ScoreboardColors::zoneMapHigh}}) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(argb((*atStart).*f.field), argb((*light).*f.field));
    EXPECT_EQ(argb((*atEnd).*f.field), argb((*dark).*f.field));
  }
  // Half way, halo is white at about 5 % alpha (0 to 0x1A).
  EXPECT_EQ(half->halo.red(), 255);
  // White at both ends must stay white in between; only the alpha moves, to 13 of 255, or about
  // 0.051.
  EXPECT_EQ(half->halo.green(), 255);
  EXPECT_EQ(half->halo.blue(), 255);
  EXPECT_NEAR(half->halo.alphaF(), 0.05, 0.003);
  // Background 0xF3F6F8 -> 0x0B0F12, channel by channel.
  EXPECT_EQ(argb(half->background), 0xFF7F8385u);
  // With nothing to mix towards, the set returns itself. As sets compare by identity, this also
  // shows that no copy is made.
  EXPECT_EQ(light->lerp(nullptr, 0.5), light);
}

TEST_F(ThemeTest, LerpClampsOutsideTheUnitRange) {
  // The channels are clamped, not t: red goes 200 + 2 * 50 = 300 and stops at 255. Clamping t to 1
  // would give 250 instead.
  EXPECT_EQ(argb(lerpColor(QColor(200, 10, 0, 255), QColor(250, 0, 0, 255), 2.0)), qRgba(255, 0, 0, 255));
  // The lower end, alpha included: 10 - 2 * 10 = -10 stops at 0.
  EXPECT_EQ(argb(lerpColor(QColor(10, 10, 10, 10), QColor(0, 0, 0, 0), 2.0)), qRgba(0, 0, 0, 0));
}

TEST_F(ThemeTest, BrandAndScoreStyles) {
  const TextStyle plain = brandStyle(Qt::red, 600, 24);
  EXPECT_EQ(plain.family, "Inter");
  EXPECT_EQ(plain.weight, 600);
  EXPECT_EQ(plain.size, 24);
  EXPECT_EQ(plain.letterSpacing, 0);
  EXPECT_TRUE(plain.features.empty());
  EXPECT_FALSE(plain.tabular());
  // The weight is given a second time as the "wght" axis, which is how a variable font is told its
  // weight.
  EXPECT_EQ(plain.variations, (std::vector<FontVariation>{{"wght", 600.0}}));
  EXPECT_FALSE(plain.height.has_value());

  const TextStyle tabular = brandStyle(Qt::red, 400, 18, {.letterSpacing = 0.5, .tabular = true});
  // "tnum" is the OpenType feature for digits of equal width, which keeps a changing number from
  // shifting sideways.
  EXPECT_EQ(tabular.features, (std::vector<FontFeature>{{"tnum", 1}}));
  EXPECT_TRUE(tabular.tabular());
  EXPECT_EQ(tabular.letterSpacing, 0.5);

  const TextStyle score = scoreStyle(Qt::blue);
  EXPECT_EQ(score.family, scoreFontFamily);
  EXPECT_EQ(score.size, 480);
  EXPECT_EQ(score.weight, 700);
  EXPECT_EQ(score.height, 1.0);
  // Unlike the brand style, the score style sets no axis, although its weight is 700.
  EXPECT_TRUE(score.variations.empty());
  EXPECT_TRUE(score.tabular());
  EXPECT_EQ(argb(score.color), argb(QColor(Qt::blue)));

  const QFont f = brandStyle(Qt::red, 700, 20.4, {.letterSpacing = 0.5}).font();
  // QFont holds pixel sizes as whole numbers, so 20.4 becomes 20.
  EXPECT_EQ(f.pixelSize(), 20);
  EXPECT_EQ(f.weight(), QFont::Bold);
  EXPECT_EQ(f.letterSpacing(), 0.5);
}

TEST_F(ThemeTest, BrandWeightAxisIsOneVariation) {
  for (int w : {100, 400, 900}) {
    EXPECT_EQ(ZentikBrand::weight(w), (std::vector<FontVariation>{{"wght", static_cast<double>(w)}}));
  }
}

// Counts the palette changes a widget is told of.
class PaletteWatcher : public QWidget {
 public:
  using QWidget::QWidget;
  int changes = 0;

 protected:
  void changeEvent(QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) ++changes;
    // The base class must still see the event, or QWidget's own handling of it is lost.
    QWidget::changeEvent(e);
  }
};

TEST_F(ThemeTest, WidgetsFindTheThemeInForceAboveThemAndAreToldOfEachChange) {
  QWidget root;
  auto* panel = new QWidget(&root);
  auto* leaf = new PaletteWatcher(panel);
  // A dialog is a window, and by default Qt does not pass a parent's palette on to child windows.
  // The watcher inside it shows that the theme crosses that border too.
  auto* dialog = new QDialog(&root);
  auto* inDialog = new PaletteWatcher(dialog);

  const ScoreboardTheme light = buildTheme(Brightness::light);
  const ScoreboardTheme dark = buildTheme(Brightness::dark);
  installTheme(&root, light);
  EXPECT_EQ(ScoreboardColors::of(leaf), ScoreboardColors::light());
  EXPECT_EQ(ScoreboardColors::of(inDialog), ScoreboardColors::light());
  EXPECT_EQ(leaf->palette().color(QPalette::Window), light.palette.color(QPalette::Window));

  // A switch in steps, as the root view animates it: every step is news.
  for (double t : {0.25, 0.5, 1.0}) {
    // The counters keep adding up, so each step is measured from where it began.
    const int before = leaf->changes, beforeInDialog = inDialog->changes;
    const ScoreboardTheme step = lerpTheme(light, dark, t);
    installTheme(&root, step);
    EXPECT_EQ(ScoreboardColors::of(leaf), step.colors);
    EXPECT_GT(leaf->changes, before) << t;
    EXPECT_GT(inDialog->changes, beforeInDialog) << t;
  }
  EXPECT_EQ(argb(ScoreboardColors::of(leaf)->background), 0xFF0B0F12u);

  // The same palette with another colour set object still tells the widgets.
  const int before = leaf->changes;
  ScoreboardTheme again = dark;
  // Mixing dark with itself yields equal colours in a new object.
  again.colors = dark.colors->lerp(dark.colors, 1);
  installTheme(&root, dark);
  installTheme(&root, again);
  EXPECT_GT(leaf->changes, before);
  EXPECT_EQ(ScoreboardColors::of(leaf), again.colors);

  // A nearer installation wins.
  installTheme(panel, light);
  EXPECT_EQ(ScoreboardColors::of(leaf), ScoreboardColors::light());
  // Installing on the panel leaves the root's own theme as it was.
  EXPECT_EQ(ScoreboardColors::of(&root), again.colors);
}

TEST_F(ThemeTest, LerpThemeMovesPaletteAndSchemeToo) {
  const ScoreboardTheme light = buildTheme(Brightness::light);
  const ScoreboardTheme dark = buildTheme(Brightness::dark);
  const ScoreboardTheme half = lerpTheme(light, dark, 0.5);
  // Window and background start from equal colours and are mixed by the same t, so they must agree
  // half way too.
  EXPECT_EQ(argb(half.palette.color(QPalette::Window)), argb(half.colors->background));
  EXPECT_EQ(argb(half.scheme.primary), argb(lerpColor(light.scheme.primary, dark.scheme.primary, 0.5)));
  EXPECT_EQ(argb(lerpTheme(light, dark, 1).palette.color(QPalette::Text)), argb(dark.palette.color(QPalette::Text)));
}

using ThemeDeathTest = ThemeTest;
TEST_F(ThemeDeathTest, AskingWithoutAThemeIsAProgrammingError) {
  // In this style the child process starts the test program afresh instead of carrying on from a
  // bare fork, which matters once Qt may have started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        QWidget lone;
        ScoreboardColors::of(&lone);
      },
      "no theme is installed");
}

}  // namespace
}  // namespace zentik
