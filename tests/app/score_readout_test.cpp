/*
 * Checks the score readout from three sides: its texts as plain functions, its geometry through a
 * separate painter's layout, and its pixels, by rendering a window and measuring the box around
 * one theme colour. A test sets values on the readout, lets virtual time run the animation, then
 * renders. A new shot starts a greeting, so tests of the resting score first let two seconds pass.
 * The separate painter's boxes fit the render only if it is given the readout's own size, colours,
 * shot and scale.
 */
#include "app/ui/widgets/score_readout.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "app/ui/theme.h"
#include "app/ui/ui_assets.h"
#include "tests/support/qt_app.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

// `std::tm` counts years from 1900 and months from 0, so this is a day in May. With -1, `mktime`
// works out daylight saving itself, and the readout's local clock shows the hour passed in.
WallTime localTime(int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = 2026 - 1900;
  tm.tm_mon = 4;
  tm.tm_mday = 14;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The zone is derived from `raw`, so the two agree. To stand for a new shot with the same score, a
// test changes number and count, as in `shotAt(6, 2, 11)` after `shotAt(6, 1, 10)`.
Shot shotAt(int raw, std::int64_t number = 1, std::int64_t count = 10) {
  return Shot{number, count, raw, TargetZone::fromRaw(raw), localTime(9, 5, 3)};
}

// A readout in a themed window, on virtual time.
class ScoreReadoutTest : public testing::VirtualTimeTest {
 protected:
  // Qt needs its application object before the first widget, and `root` is a member built with
  // every fixture.
  static void SetUpTestSuite() {
    testing::qtApp();
    loadUiAssets();
  }

  // Without margins the readout fills the whole 600 by 500 window, so layout coordinates are also
  // image coordinates and the middle is at 300, 250. The filled background gives the renders a
  // known colour behind the ink.
  ScoreReadoutTest() {
    root.resize(600, 500);
    auto* layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    readout = new ScoreReadout;
    layout->addWidget(readout);
    installTheme(&root, buildTheme(Brightness::dark));
    root.setAutoFillBackground(true);
    root.show();
  }

  // The fallback text makes a missing interface fail the comparison readably instead of crashing
  // on null.
  QString accessibleName() const {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(readout);
    return a ? a->text(QAccessible::Name) : QString("(no accessible)");
  }

  // `grab()` paints at once, so the picture shows the state at this instant of virtual time, with
  // no paint event to wait for.
  QImage render() {
    QImage image = root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // ZENTIK_TEST_PNG=folder keeps the renders, to look at them.
    if (const char* dir = std::getenv("ZENTIK_TEST_PNG"))
      image.save(QString("%1/readout-%2.png").arg(dir).arg(++_renders));
    return image;
  }
  // Static, because each test has a fixture of its own: the numbering runs on and no render
  // overwrites another from the same run.
  static inline int _renders = 0;

  // Rows and columns holding pixels near `color` inside `area`.
  static QRect inkOf(const QImage& image, QColor color, QRect area, int tolerance = 12) {
    // A null rectangle united with a pixel becomes that pixel, so the first match starts the box,
    // and a null result means that no pixel matched.
    QRect ink;
    // Callers may pass an area that reaches past the picture, as the pop test does; reading a
    // pixel out there would be invalid.
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Each channel must be near on its own. Blended glyph edges fall outside a small
        // tolerance, so the box can be slightly tighter than the drawn text.
        if (std::abs(c.red() - color.red()) <= tolerance && std::abs(c.green() - color.green()) <= tolerance &&
            std::abs(c.blue() - color.blue()) <= tolerance)
          ink = ink.united(QRect(x, y, 1, 1));
      }
    return ink;
  }

  QWidget root;
  ScoreReadout* readout = nullptr;
  const ColorsRef colors = ScoreboardColors::dark();
};

TEST_F(ScoreReadoutTest, WithoutAShotItSaysWhatToDoNext) {
  struct Case {
    HubLink link;
    bool foreign;
    const char* icon;
    const char* text;
  };
  // `foreign` changes the hint only while searching: the two waitingForPad cases expect the same
  // icon and sentence.
  for (const Case& c : {
           Case{HubLink::searching, true, "usb_off", "This device does not send Zentik Hub scores"},
           Case{HubLink::searching, false, "usb", "Plug in the Zentik Hub"},
           Case{HubLink::waitingForPad, false, "bluetooth_searching", "Turn on the Target Pad"},
           Case{HubLink::waitingForPad, true, "bluetooth_searching", "Turn on the Target Pad"},
           Case{HubLink::live, false, "adjust", "Waiting for the first shot"},
       }) {
    SCOPED_TRACE(c.text);
    const ReadoutHint hint = readoutHint(c.link, c.foreign);
    EXPECT_STREQ(hint.icon.name, c.icon);
    EXPECT_EQ(hint.icon.style, IconStyle::round);
    EXPECT_EQ(hint.text, c.text);
    readout->setValues({std::nullopt, c.link, c.foreign, 1.0});
    EXPECT_EQ(accessibleName(), c.text);
    // The icon (64 square) and the sentence are drawn in the muted colour,
    // the icon above the sentence, both in the middle.
    const QImage image = render();
    // The wide tolerance of 30 also takes in the softened edges of thin strokes in the icon and
    // the small text.
    const QRect ink = inkOf(image, colors->muted, image.rect(), 30);
    ASSERT_FALSE(ink.isNull());
    EXPECT_NEAR(ink.center().x(), 300, 6);
    EXPECT_NEAR(ink.center().y(), 250, 10);
    // More than 80 pixels is taller than the icon alone, so the sentence below it must have been
    // found too.
    EXPECT_GT(ink.height(), 64 + 16);
  }
}

// At scale 1.8 the icon by itself would be 64 * 1.8 = 115.2 pixels high, more than this window's
// 90.
TEST_F(ScoreReadoutTest, TheHintShrinksToFitAndNeverGrows) {
  root.resize(200, 90);
  readout->setValues({std::nullopt, HubLink::searching, false, 1.8});
  const QRect ink = inkOf(render(), colors->muted, QRect(0, 0, 200, 90), 30);
  ASSERT_FALSE(ink.isNull());
  EXPECT_GE(ink.top(), 0);
  EXPECT_LE(ink.bottom(), 89);
  EXPECT_LT(ink.height(), 64 * 1.8 + 16);
}

TEST_F(ScoreReadoutTest, QuarterLineAndAccessibleReading) {
  struct Case {
    int raw;
    const char* quarter;  // nullptr: none
    const char* label;
  };
  // The raw value is not the score: 6 reads as 2 and 18 as 9. Without a quarter the label ends
  // after the number, with no comma.
  for (const Case& c : {Case{0, "Centre", "Score 0, Centre"}, Case{6, "Left", "Score 2, Left"},
                        Case{1, "Top", "Score 1, Top"}, Case{12, "Right", "Score 3, Right"},
                        Case{18, nullptr, "Score 9"}, Case{24, nullptr, "Score 15"}}) {
    const Shot shot = shotAt(c.raw);
    SCOPED_TRACE(c.label);
    const auto q = quarterText(shot.zone);
    EXPECT_EQ(q.has_value(), c.quarter != nullptr);
    if (c.quarter) {
      EXPECT_EQ(*q, c.quarter);
    }
    EXPECT_EQ(scoreLabel(shot), c.label);
    readout->setValues({shot, HubLink::live, false, 1.0});
    EXPECT_EQ(accessibleName(), c.label);
  }
}

TEST_F(ScoreReadoutTest, DrawsTheScoreTheQuarterAndTheShotLine) {
  const Shot shot = shotAt(6);  // ring 2, left
  readout->setValues({shot, HubLink::live, false, 1.0});
  clock.advance(std::chrono::seconds(2));  // the greeting is over
  EXPECT_FALSE(readout->animator().isRunning());

  const ShotLineText line = shotLineText(shot);
  // The time part carries its own leading spaces and dot, so the two parts join without a
  // separator.
  EXPECT_EQ(line.number + line.time, "Shot 1  \u00B7  09:05:03");
  EXPECT_EQ(shotLineText(Shot{12, 20, 6, TargetZone::fromRaw(6), localTime(23, 59, 9)}).time, "  \u00B7  23:59:09");

  ScoreReadoutPainter painter;
  const ScoreLayout at = painter.layout(readout->size(), colors, shot, 1.0);
  const QImage image = render();
  const QRect number = inkOf(image, colors->foreground, at.numberBox.toAlignedRect());
  // The two text lines get a pixel more on each side, for ink that touches the edge of its box.
  const QRect quarter = inkOf(image, colors->accent, at.quarterLine.toAlignedRect().adjusted(-1, -1, 1, 1));
  const QRect shotInk = inkOf(image, colors->muted, at.shotLine.toAlignedRect().adjusted(-1, -1, 1, 1));
  ASSERT_FALSE(number.isNull());
  ASSERT_FALSE(quarter.isNull());
  ASSERT_FALSE(shotInk.isNull());
  // Top to bottom, centred; the numerals fill about 72 % of their area's height.
  EXPECT_LT(number.bottom(), quarter.top());
  EXPECT_LT(quarter.bottom(), shotInk.top());
  EXPECT_NEAR(number.center().x(), 300, 3);
  EXPECT_NEAR(quarter.center().x(), 300, 3);
  EXPECT_NEAR(shotInk.center().x(), 300, 3);
  // The number's area is everything above the quarter line, and its box is measured against that
  // height.
  const double area = at.quarterLine.top();
  EXPECT_NEAR(at.numberBox.height(), area * 0.72, 0.5);

  // A zone without a quarter leaves the quarter line empty but in place.
  readout->setValues({shotAt(18, 2, 11), HubLink::live, false, 1.0});
  // This is a new shot with a new count, so its greeting has to end before the render as well.
  clock.advance(std::chrono::seconds(2));
  const ScoreLayout ring9 = painter.layout(readout->size(), colors, shotAt(18, 2, 11), 1.0);
  EXPECT_EQ(ring9.quarterLine.width(), 0);
  // The shot line keeps its place whether or not there is a quarter, so it does not jump from shot
  // to shot.
  EXPECT_EQ(ring9.shotLine.top(), at.shotLine.top());
  EXPECT_TRUE(inkOf(render(), colors->accent, QRect(0, static_cast<int>(ring9.quarterLine.top()), 600,
                                                     static_cast<int>(ring9.quarterLine.height())))
                  .isNull());
}

TEST_F(ScoreReadoutTest, OneAndTwoDigitScoresAreDrawnAtTheSameSize) {
  QRect ink[2];
  int i = 0;
  for (int raw : {16, 24}) {  // ring 7 and ring 15
    // The counts differ too, 36 and 44, so the second reading is a new shot and needs its own
    // wait.
    readout->setValues({shotAt(raw, 1, 20 + raw), HubLink::live, false, 1.0});
    clock.advance(std::chrono::seconds(2));
    ink[i++] = inkOf(render(), colors->foreground, QRect(0, 0, 600, 420));
  }
  ASSERT_FALSE(ink[0].isNull());
  ASSERT_FALSE(ink[1].isNull());
  // The same numeral height, give or take the glyphs' own overshoots.
  EXPECT_NEAR(ink[0].height(), ink[1].height(), 3);
  EXPECT_NEAR(ink[0].top(), ink[1].top(), 3);
  // If two digits were squeezed into one digit's width, the heights above could still agree; the
  // width tells them apart.
  EXPECT_GT(ink[1].width(), ink[0].width() * 1.5);  // two digits, not one squeezed

  ScoreReadoutPainter painter;
  EXPECT_DOUBLE_EQ(painter.layout({600, 500}, colors, shotAt(16), 1).numberScale,
                   painter.layout({600, 500}, colors, shotAt(24), 1).numberScale);
}

TEST_F(ScoreReadoutTest, FadesTo45PercentWhenThePadGoesSilentAndBack) {
  const Shot shot = shotAt(6);
  readout->setValues({shot, HubLink::live, false, 1.0});
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(readout->opacity(), 1.0);

  readout->setValues({shot, HubLink::waitingForPad, false, 1.0});
  // Setting the values only starts the fade; the opacity moves when time does.
  EXPECT_EQ(readout->opacity(), 1.0);
  // Half of the 450 ms fade: 1 - 0.55 / 2 = 0.725. The next 300 ms go past its end, where it must
  // stay at 0.45.
  clock.advance(std::chrono::milliseconds(225));
  EXPECT_NEAR(readout->opacity(), 0.725, 0.01);
  clock.advance(std::chrono::milliseconds(300));
  EXPECT_DOUBLE_EQ(readout->opacity(), 0.45);
  EXPECT_EQ(accessibleName(), "Score 2, Left");  // still on screen

  // The number shows the foreground at 45 % over the background.
  ScoreReadoutPainter painter;
  const QRect box = painter.layout(readout->size(), colors, shot, 1.0).numberBox.toAlignedRect();
  const QColor faded = lerpColor(colors->background, colors->foreground, 0.45);
  // A tolerance of 3 keeps the full and the faded foreground apart: the first must be gone and the
  // second present.
  EXPECT_TRUE(inkOf(render(), colors->foreground, box, 3).isNull());
  EXPECT_FALSE(inkOf(render(), faded, box, 3).isNull());

  // The next frame from the pad brings it back.
  readout->setValues({shot, HubLink::live, false, 1.0});
  clock.advance(std::chrono::milliseconds(450));
  EXPECT_DOUBLE_EQ(readout->opacity(), 1.0);
  EXPECT_FALSE(inkOf(render(), colors->foreground, box, 3).isNull());
}

TEST_F(ScoreReadoutTest, BelowFullOpacityEveryPixelIsTheOpaquePictureLaidOverAtThatOpacity) {
  // The translucent score is painted through layers of its own: every line
  // lands where the opaque one does, its whole ink, at the opacity, also
  // under the painter's own transformation.
  const ColorsRef c = ScoreboardColors::dark();
  // Paints without a widget, so the opacity can be set directly and no animation is involved.
  auto paint = [&](double opacity) {
    QImage image(QSize(640, 520), QImage::Format_RGB32);
    image.fill(c->background);
    QPainter p(&image);
    // A shift by fractions of a pixel, so a layer snapped to whole pixels would differ from the
    // opaque picture.
    p.translate(20.5, 10.25);
    ScoreReadoutPainter painter;
    painter.paint(p, QSizeF(600, 500), c, {{shotAt(6, 12), HubLink::waitingForPad, false, 1.3}, opacity, std::nullopt});
    return image;
  };
  const QImage opaque = paint(1.0), faded = paint(0.45);
  int inked = 0, wrong = 0;
  for (int y = 0; y < opaque.height(); ++y) {
    for (int x = 0; x < opaque.width(); ++x) {
      // The expected pixel is the opaque one mixed 45 % over the background. This holds for
      // softened edges too, which are themselves mixtures.
      const QColor o = opaque.pixelColor(x, y), want = lerpColor(c->background, o, 0.45), got = faded.pixelColor(x, y);
      if (o != c->background) ++inked;
      const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                              std::abs(got.blue() - want.blue())});
      // Two steps per channel are allowed for rounding to 8 bits.
      if (d > 2) ++wrong;
    }
  }
  // Without this, two blank pictures would agree everywhere and the test would pass.
  EXPECT_GT(inked, 5000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(ScoreReadoutTest, ANewShotPopsTheNumberInTheHitColour) {
  readout->setValues({shotAt(6, 1, 10), HubLink::live, false, 1.0});
  clock.advance(std::chrono::seconds(2));
  ScoreReadoutPainter painter;
  const QRect box = painter.layout(readout->size(), colors, shotAt(6), 1.0).numberBox.toAlignedRect();
  const QRect resting = inkOf(render(), colors->foreground, box);

  // The same score again, but as a new shot: the pop follows the shot, not a change of the number
  // shown.
  readout->setValues({shotAt(6, 2, 11), HubLink::live, false, 1.0});
  EXPECT_TRUE(readout->animator().isRunning());
  clock.advance(std::chrono::milliseconds(210));  // the pop's peak: 122 %, fully tinted
  // The enlarged number reaches outside its resting box, so the search goes well beyond it.
  const QRect popped = inkOf(render(), colors->hit, box.adjusted(-200, -200, 200, 200));
  ASSERT_FALSE(popped.isNull());
  EXPECT_NEAR(static_cast<double>(popped.height()) / resting.height(), 1.22, 0.04);
  EXPECT_TRUE(inkOf(render(), colors->foreground, box).isNull());

  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(readout->animator().isRunning());
  // Compared exactly: the number returns to its old size and place, not just near them.
  EXPECT_EQ(inkOf(render(), colors->foreground, box), resting);
}

TEST_F(ScoreReadoutTest, FollowsTheThemeInForce) {
  readout->setValues({shotAt(0), HubLink::live, false, 1.0});
  clock.advance(std::chrono::seconds(2));
  // The theme is put on the window only; the readout must pick it up without new values.
  installTheme(&root, buildTheme(Brightness::light));
  const QImage image = render();
  EXPECT_FALSE(inkOf(image, ScoreboardColors::light()->foreground, image.rect(), 3).isNull());
  EXPECT_EQ(image.pixelColor(2, 2), ScoreboardColors::light()->background);
}

TEST_F(ScoreReadoutTest, TheSameReadingAgainDoesNotRepaint) {
  const Shot shot = shotAt(6);
  readout->setValues({shot, HubLink::live, false, 1.0});
  clock.advance(std::chrono::seconds(2));
  // Paints still pending from the setup are worked off before counting starts.
  QApplication::processEvents();
  testing::PaintCounter counter;
  readout->installEventFilter(&counter);
  // A new state object with the same reading, as each pad frame brings.
  Shot same = shot;
  readout->setValues({same, HubLink::live, false, 1.0});
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  // A changed scale alone must repaint, which also shows that the counter does see paints.
  readout->setValues({same, HubLink::live, false, 1.2});
  QApplication::processEvents();
  EXPECT_GT(counter.paints, 0);
  readout->removeEventFilter(&counter);
}

}  // namespace
}  // namespace zentik
