/*
 * Drives a TopBar in a shown window and checks what it displays and which actions it runs. State
 * goes in through setValues and the installed theme; clicks come out through callbacks that each
 * add a word to calls. The bar does not change its values on a click: it shows what it was last
 * handed. The dot's colour change runs on the test's clock, so a test must advance that clock
 * before it reads the final colour.
 */
#include "app/ui/widgets/top_bar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

// The zone is derived from the same raw value, so the two always agree. Pass a higher count to
// stand for a later shot, as in shotOf(4, 2).
Shot shotOf(int raw, std::int64_t count = 1) {
  return Shot{1, count, raw, TargetZone::fromRaw(raw), WallTime{}};
}

// Fields without a parameter keep their defaults. Leaving out the shot or the port means there is
// none.
ScoreboardState stateOf(HubLink link, bool foreign = false, std::optional<Shot> shot = std::nullopt,
                        std::optional<DiscoveredPort> port = std::nullopt) {
  ScoreboardState s;
  s.link = link;
  s.foreignDeviceAttached = foreign;
  s.shot = shot;
  s.port = port;
  return s;
}

// A window holding the bar, as the screen holds it, with a theme in force.
class TopBarTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    // The theme goes in before the bar is made, since asking for colours without one is fatal.
    installTheme(&window, buildTheme(Brightness::light));
    // Each callback only records its name. The window is the parent and owns the bar, so the
    // fixture has nothing to delete.
    bar = new TopBar(
        TopBarActions{
            .onView = [this](ScoreView v) { calls.push_back("view " + name(v)); },
            .onClear = [this] { calls.push_back("clear"); },
            .onToggleSound = [this] { calls.push_back("sound"); },
            .onToggleTheme = [this] { calls.push_back("theme"); },
            .onAbout = [this] { calls.push_back("about"); },
            .onToggleFullScreen = [this] { calls.push_back("fullScreen"); },
        },
        &window);
    window.resize(800, 200);
    // No layout manages the bar, so its geometry is set by hand here and again after each change
    // of width.
    bar->setGeometry(0, 0, 800, TopBar::barHeight);
    window.show();
  }

  void setWindowWidth(int width) {
    window.resize(width, 200);
    bar->setGeometry(0, 0, width, TopBar::barHeight);
    QCoreApplication::processEvents();
  }

  // Finds a part at any depth by its object name, which makes those names something the bar and
  // these tests must agree on. Ask for QWidget when the part is not a button.
  template <class W = QAbstractButton>
  W* part(const char* objectName) {
    auto* w = bar->findChild<W*>(objectName);
    // EXPECT, because GoogleTest's ASSERT macros work only in functions that return void.
    EXPECT_NE(w, nullptr) << objectName;
    return w;
  }
  // The dot's change, and the frame that ends it.
  void settle() { clock.advance(std::chrono::milliseconds(450) + FrameTween::framePeriod); }

  // Asks whether the part would show if the window does, so the answer does not depend on the
  // window itself being visible.
  bool shown(const char* objectName) { return part<QWidget>(objectName)->isVisibleTo(&window); }

  void click(const char* objectName) { QTest::mouseClick(part(objectName), Qt::LeftButton); }

  QColor dotColour() {
    // Renders the bar afresh, so this gives its current state even if the screen has not been
    // repainted yet.
    const QImage shot = bar->grab().toImage();
    // The dot: 12 across, after the 8 inset, the 48 logo button and a gap of 4.
    return shot.pixelColor(8 + 48 + 4 + 6, TopBar::barHeight / 2);
  }

  QWidget window;
  TopBar* bar = nullptr;
  std::vector<std::string> calls;
};

TEST_F(TopBarTest, BelowFiveHundredSixtyTheSwitchAndToggleButtonsFoldIntoTheSettingsMenu) {
  struct Case {
    int width;
    bool compact;
  };
  // 559 and 560 are the two sides of the limit, and 560 itself is wide. Ending on 360 after 1200
  // shows that the bar also folds back.
  for (const Case& c : {Case{559, true}, Case{560, false}, Case{1200, false}, Case{360, true}}) {
    SCOPED_TRACE(c.width);
    setWindowWidth(c.width);
    EXPECT_EQ(bar->isCompact(), c.compact);
    EXPECT_EQ(shown("settings"), c.compact);
    EXPECT_EQ(shown("viewSwitch"), !c.compact);
    EXPECT_EQ(shown("sound"), !c.compact);
    EXPECT_EQ(shown("theme"), !c.compact);
    for (const char* always : {"about", "status", "clear", "fullScreen"}) EXPECT_TRUE(shown(always)) << always;
  }
}

TEST_F(TopBarTest, TheWindowsWidthDecidesNotTheBars) {
  window.resize(559, 200);
  // The bar's own 900 would call for the wide form, so only the window's 559 can make it compact.
  bar->setGeometry(0, 0, 900, TopBar::barHeight);
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->isCompact());
}

TEST_F(TopBarTest, StatusTextAndDotColourFollowTheLink) {
  const auto& colors = *ScoreboardColors::light();
  struct Case {
    ScoreboardState state;
    QString text;
    QColor dot;
  };
  // The foreign-device flag matters only while searching: there it changes both text and colour,
  // but while waiting for the pad it changes neither.
  const std::vector<Case> cases = {
      {stateOf(HubLink::live), "Pad connected", colors.statusLive},
      {stateOf(HubLink::searching, true), "Device not recognised", colors.statusWarning},
      {stateOf(HubLink::searching), "No Hub", colors.statusIdle},
      {stateOf(HubLink::waitingForPad), "Pad not connected", colors.statusWarning},
      {stateOf(HubLink::waitingForPad, true), "Pad not connected", colors.statusWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    bar->setValues({.state = c.state});
    // Without this the dot would still be part way from the previous case's colour.
    settle();
    EXPECT_EQ(part<QWidget>("status")->accessibleName(), c.text);
    EXPECT_EQ(dotColour(), c.dot);
  }
}

TEST_F(TopBarTest, TheDotMovesToItsNewColourOverFourHundredFiftyMilliseconds) {
  const auto& colors = *ScoreboardColors::light();
  bar->setValues({.state = stateOf(HubLink::live)});
  // Half of the 450 milliseconds. The bar starts on the idle colour, so the dot should now be
  // midway between idle and live.
  clock.advance(std::chrono::milliseconds(225));
  const QColor half = dotColour();
  EXPECT_NEAR(half.red(), (colors.statusIdle.red() + colors.statusLive.red()) / 2.0, 12);
  EXPECT_NEAR(half.green(), (colors.statusIdle.green() + colors.statusLive.green()) / 2.0, 12);
  // The extra frame is needed because the last step is drawn on the first frame at or after the
  // end.
  clock.advance(std::chrono::milliseconds(225) + FrameTween::framePeriod);
  EXPECT_EQ(dotColour(), colors.statusLive);
  EXPECT_EQ(clock.activeTimerCount(), 0u) << "no timer once the dot has arrived";
}

TEST_F(TopBarTest, TheStatusTooltipNamesTheOpenPort) {
  bar->setValues({.state = stateOf(HubLink::live, false, std::nullopt, DiscoveredPort{"/dev/ttyACM0", "Z1"})});
  EXPECT_EQ(part<QWidget>("status")->toolTip(), "/dev/ttyACM0");
  // setValues replaces the whole state, so the port from the call before must not linger in the
  // tooltip.
  bar->setValues({.state = stateOf(HubLink::searching)});
  EXPECT_EQ(part<QWidget>("status")->toolTip(), "");
}

TEST_F(TopBarTest, ClearIsEnabledExactlyWhileTheStateHoldsAShot) {
  bar->setValues({.state = stateOf(HubLink::live)});
  EXPECT_FALSE(part("clear")->isEnabled());
  // Clicking a disabled button must not reach the callback.
  click("clear");
  EXPECT_TRUE(calls.empty());

  bar->setValues({.state = stateOf(HubLink::live, false, shotOf(3))});
  EXPECT_TRUE(part("clear")->isEnabled());

  // Unplugged: the readout hides the shot, the button still clears it.
  bar->setValues({.state = stateOf(HubLink::searching, false, shotOf(3))});
  EXPECT_TRUE(part("clear")->isEnabled());
  click("clear");
  // Exactly one entry: the earlier click on the disabled button left nothing behind.
  EXPECT_EQ(calls, std::vector<std::string>{"clear"});
}

TEST_F(TopBarTest, ClearLosesItsHoverCircleWhenItIsDisabledAndThePointerLeaves) {
  // What the window shows, not a fresh rendering: a widget that is not
  // repainted keeps its old pixels on the screen.
  auto clear = part("clear");
  // In window coordinates, because both the pointer moves and the screen grab below refer to the
  // window.
  const QPoint centre = clear->mapTo(&window, clear->rect().center());
  // Inside the hover circle (radius 20), outside the 28-wide icon.
  const QPoint inCircle = centre - QPoint(0, 17);
  auto onScreen = [&] {
    // Lets pending repaints happen first, so that the grab shows what a user would see.
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().pixelColor(inCircle);
  };
  auto movePointer = [&](QPoint to) {
    // Sent to the native window rather than the button, so that Qt works out the enter and leave
    // events itself.
    QTest::mouseMove(window.windowHandle(), to);
    QCoreApplication::processEvents();
  };
  movePointer({5, 150});
  // The button is already enabled when the bare colour is taken, which leaves hovering as the only
  // difference in the next grab.
  bar->setValues({.state = stateOf(HubLink::live, false, shotOf(3))});
  const QColor bare = onScreen();

  movePointer(centre);
  ASSERT_TRUE(clear->underMouse());
  // Stops the test here if no circle appears, since the later comparisons with bare would then
  // prove nothing.
  ASSERT_NE(onScreen(), bare) << "the hover circle of an enabled button";

  // The shot is cleared while the pointer is on the button, which goes
  // disabled; then the pointer leaves.
  bar->setValues({.state = stateOf(HubLink::live)});
  EXPECT_EQ(onScreen(), bare) << "disabled under the pointer";
  movePointer({5, 150});
  EXPECT_EQ(onScreen(), bare) << "disabled, after the pointer left";

  // A new shot enables it again with the pointer elsewhere: still no circle.
  bar->setValues({.state = stateOf(HubLink::live, false, shotOf(4, 2))});
  EXPECT_EQ(onScreen(), bare);
}

TEST_F(TopBarTest, TooltipsNameWhatEachButtonDoes) {
  struct Case {
    TopBarValues values;
    Brightness theme;
    const char* button;
    QString tip;
  };
  // The theme tip names the theme a click leads to, so light shows "Dark theme", while the sound
  // tip tells the current state. The settings button is hidden at this width but can still be
  // found by name.
  const std::vector<Case> cases = {
      {{}, Brightness::light, "about", "About Zentik Scoreboard"},
      {{}, Brightness::light, "clear", "Clear score"},
      {{}, Brightness::light, "settings", "View, sound and theme"},
      {{.fullScreenOn = false}, Brightness::light, "fullScreen", "Full screen (F11)"},
      {{.fullScreenOn = true}, Brightness::light, "fullScreen", "Exit full screen (Esc)"},
      {{.soundOn = true}, Brightness::light, "sound", "Centre-hit sound on"},
      {{.soundOn = false}, Brightness::light, "sound", "Centre-hit sound off"},
      {{}, Brightness::light, "theme", "Dark theme"},
      {{}, Brightness::dark, "theme", "Light theme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    installTheme(&window, buildTheme(c.theme));
    bar->setValues(c.values);
    EXPECT_EQ(part(c.button)->toolTip(), c.tip);
    EXPECT_EQ(part(c.button)->accessibleName(), c.tip);
  }
  auto segments = part<QWidget>("viewSwitch")->findChildren<QAbstractButton*>();
  // Guards the indexing below. The segments come in child order, score first.
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(segments[0]->toolTip(), "Score");
  EXPECT_EQ(segments[1]->toolTip(), "Target and score");
}

TEST_F(TopBarTest, ButtonsRunTheirActions) {
  // Clear is left out because it is disabled without a shot.
  for (const char* b : {"about", "sound", "theme", "fullScreen"}) click(b);
  EXPECT_EQ(calls, (std::vector<std::string>{"about", "sound", "theme", "fullScreen"}));
}

TEST_F(TopBarTest, TheLayoutSwitchShowsTheViewAndOffersTheOther) {
  auto segments = part<QWidget>("viewSwitch")->findChildren<QAbstractButton*>();
  ASSERT_EQ(segments.size(), 2);
  bar->setValues({.view = ScoreView::target});
  EXPECT_FALSE(segments[0]->isChecked());
  EXPECT_TRUE(segments[1]->isChecked());

  // Target is already the current view, so there is nothing to ask for.
  QTest::mouseClick(segments[1], Qt::LeftButton);
  EXPECT_TRUE(calls.empty()) << "the selected segment does nothing";
  QTest::mouseClick(segments[0], Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"view score"});
  EXPECT_TRUE(segments[1]->isChecked()) << "the selection follows the view handed in, not the click";

  // Handing in the new view, as the owner would after the callback, is what moves the selection.
  bar->setValues({.view = ScoreView::score});
  EXPECT_TRUE(segments[0]->isChecked());
  EXPECT_FALSE(segments[1]->isChecked());
}

TEST_F(TopBarTest, TheSettingsMenuOffersLayoutSoundAndThemeAndRunsThePickedEntry) {
  // Below 560, so that the settings button is there to click.
  setWindowWidth(400);
  struct Case {
    TopBarValues values;
    QString entry;
    std::string call;
  };
  // Picking the current layout in the menu still reports it, as "view target" does here, whereas
  // the selected segment of the switch stays silent.
  const std::vector<Case> cases = {
      {{.view = ScoreView::target}, "Score only", "view score"},
      {{.view = ScoreView::target}, "Target and score", "view target"},
      {{.soundOn = true}, "Sound on centre hit", "sound"},
      {{}, "Dark theme", "theme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.toStdString());
    calls.clear();
    bar->setValues(c.values);
    click("settings");
    // The click has already returned while the menu is open, so opening it must not block.
    QMenu* menu = bar->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QAction* picked = nullptr;
    for (QAction* a : menu->actions()) {
      texts << (a->isSeparator() ? "-" : a->text());
      if (a->text() == c.entry) picked = a;
    }
    EXPECT_EQ(texts, (QStringList{"Score only", "Target and score", "-", "Sound on centre hit", "Dark theme"}));
    ASSERT_NE(picked, nullptr);
    // Clicks the entry's rectangle instead of triggering the action, so the menu's closing is
    // tested as well.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_EQ(bar->openMenu(), nullptr) << "picking an entry closes the menu";
  }
}

TEST_F(TopBarTest, TheSettingsMenuMarksTheCurrentLayoutAndSound) {
  setWindowWidth(400);
  // With dark in force, the last entry must offer the light theme.
  installTheme(&window, buildTheme(Brightness::dark));
  bar->setValues({.view = ScoreView::score, .soundOn = false});
  click("settings");
  QMenu* menu = bar->openMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::pair<QString, bool>> marks;
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) marks.emplace_back(a->text(), a->isChecked());
  }
  EXPECT_EQ(marks, (std::vector<std::pair<QString, bool>>{
                       {"Score only", true}, {"Target and score", false}, {"Sound on centre hit", false},
                       {"Light theme", false}}));
  // An open popup takes the mouse and keyboard, so it is closed before the fixture goes.
  menu->close();
}

TEST_F(TopBarTest, TheBarCanGoWhileItsMenuIsOpen) {
  setWindowWidth(400);
  click("settings");
  // A QPointer turns null when its object is destroyed, so it can be tested after the bar is gone.
  QPointer<QMenu> menu = bar->openMenu();
  ASSERT_TRUE(menu);
  delete bar;
  bar = nullptr;
  // No events run after the delete, so the menu must go together with the bar and not through a
  // deferred deletion.
  EXPECT_FALSE(menu);
}

}  // namespace
}  // namespace zentik
