/*
 * Drives one top bar in a small window: state goes in through setValues, and what the user asks
 * for comes out through callbacks that the fixture records as strings in `calls`. Nothing carries
 * a request back into the values, so the tests can tell a click from the change of state it asks
 * for. The checks read visibility, marks, tooltips, accessibility data and rendered pixels. Dot
 * animation follows a clock that the tests advance by hand, while Qt's own events are pumped where
 * a check depends on them.
 */
#include "app/ui/widgets/top_bar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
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
#include "tests/support/menu_picking.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

// A window holding the bar, as the screen holds it, with a theme in force.
class TopBarTest : public testing::WidgetTest {
 protected:
  // Each callback captures the fixture and appends one string, with an argument after a space, so
  // series size 20 is recorded as "series 20". The bar starts without any setValues call, so a
  // test that hands in nothing sees its defaults.
  void SetUp() override {
    installTheme(&window, buildTheme(Brightness::light));
    bar = new TopBar(
        TopBarActions{
            .onView = [this](ScoreView v) { calls.push_back("view " + name(v)); },
            .onClear = [this] { calls.push_back("clear"); },
            .onToggleSound = [this] { calls.push_back("sound"); },
            .onToggleTheme = [this] { calls.push_back("theme"); },
            .onAbout = [this] { calls.push_back("about"); },
            .onToggleFullScreen = [this] { calls.push_back("fullScreen"); },
            .onToggleSessionPanel = [this] { calls.push_back("sessionPanel"); },
            .onNewSession = [this] { calls.push_back("newSession"); },
            .onSeriesSize = [this](int size) { calls.push_back("series " + std::to_string(size)); },
            .onZoneMap = [this](ZoneMap m) { calls.push_back("zoneMap " + name(m)); },
            .onExportSession = [this] { calls.push_back("export"); },
            .onBackToRange = [this] { calls.push_back("backToRange"); },
            .onRenameLane = [this] { calls.push_back("renameLane"); },
            .onSetShooter = [this] { calls.push_back("shooter"); },
        },
        &window);
    // 800 is wide enough for the full bar, so the separate buttons are there unless a test narrows
    // the window.
    window.resize(800, 200);
    // No layout places the bar, so its geometry is set by hand here and again at each change of
    // width.
    bar->setGeometry(0, 0, 800, TopBar::barHeight);
    window.show();
  }

  // Resizes window and bar together, since the bar does not follow the window by itself here.
  // Pumping the events lets work posted by the resize finish before the caller looks at the bar.
  void setWindowWidth(int width) {
    window.resize(width, 200);
    bar->setGeometry(0, 0, width, TopBar::barHeight);
    QCoreApplication::processEvents();
  }

  // Finds a descendant at any depth by object name, hidden ones included. The default type suits
  // buttons; "status" and "viewSwitch" are asked for as QWidget. A missing name is reported but
  // still returns null, and callers use the result at once, so the name has to exist.
  template <class W = QAbstractButton>
  W* part(const char* objectName) {
    auto* w = bar->findChild<W*>(objectName);
    EXPECT_NE(w, nullptr) << objectName;
    return w;
  }
  // The dot's change, and the frame that ends it.
  void settle() { clock.advance(std::chrono::milliseconds(450) + FrameTween::framePeriod); }

  // Asks whether the part would be visible if the window were, so the answer depends on what is
  // hidden between the two and not on the window being on screen.
  bool shown(const char* objectName) { return part<QWidget>(objectName)->isVisibleTo(&window); }

  // Delivers a press and release at the centre of the part. A disabled button gets them too but
  // does not act on them, which the test of the clear button relies on.
  void click(const char* objectName) { QTest::mouseClick(part(objectName), Qt::LeftButton); }

  // Renders the bar afresh, so no repaint of the window is needed first. The x position adds up to
  // 66, the last 6 being half the dot's width, so the sample is the dot's centre; this takes one
  // image pixel per logical pixel.
  QColor dotColour() {
    const QImage shot = bar->grab().toImage();
    // The dot: 12 across, after the 8 inset, the 48 logo button and a gap of 4.
    return shot.pixelColor(8 + 48 + 4 + 6, TopBar::barHeight / 2);
  }

  // Parent of the bar, which Qt deletes along with it; no test has to delete the bar.
  QWidget window;
  TopBar* bar = nullptr;
  // In the order the callbacks ran. Tests clear it between cases so that comparing the whole
  // vector also catches an extra call.
  std::vector<std::string> calls;
};

TEST_F(TopBarTest, BelowFiveHundredSixtyTheSwitchAndToggleButtonsFoldIntoTheSettingsMenu) {
  struct Case {
    int width;
    bool compact;
  };
  // 559 and 560 pin the limit from both sides. The order also takes one and the same bar into the
  // compact form and out of it, then back again at 360, so nothing may stay hidden or shown from
  // the earlier width.
  for (const Case& c : {Case{559, true}, Case{560, false}, Case{1200, false}, Case{360, true}}) {
    SCOPED_TRACE(c.width);
    setWindowWidth(c.width);
    EXPECT_EQ(bar->isCompact(), c.compact);
    EXPECT_EQ(shown("settings"), c.compact);
    EXPECT_EQ(shown("viewSwitch"), !c.compact);
    EXPECT_EQ(shown("sound"), !c.compact);
    EXPECT_EQ(shown("theme"), !c.compact);
    EXPECT_EQ(shown("session"), !c.compact);
    EXPECT_EQ(shown("sessionOptions"), !c.compact);
    for (const char* always : {"about", "status", "clear", "fullScreen"}) EXPECT_TRUE(shown(always)) << always;
  }
}

// Bar and window disagree on purpose: the bar's 900 would call for the full form, the window's 559
// for the compact one.
TEST_F(TopBarTest, TheWindowsWidthDecidesNotTheBars) {
  window.resize(559, 200);
  bar->setGeometry(0, 0, 900, TopBar::barHeight);
  QCoreApplication::processEvents();
  EXPECT_TRUE(bar->isCompact());
}

TEST_F(TopBarTest, StatusTextAndDotColourFollowTheLink) {
  const auto& colors = *ScoreboardColors::light();
  struct Case {
    TopBarValues values;
    QString text;
    QColor dot;
  };
  // A foreign device changes the text and colour only while the Hub is being searched for. Once
  // the link waits for the pad, the last two rows expect the same result with and without it.
  const std::vector<Case> cases = {
      {{.link = HubLink::live}, "Pad connected", colors.statusLive},
      {{.link = HubLink::searching, .foreignDeviceAttached = true}, "Device not recognised", colors.statusWarning},
      {{.link = HubLink::searching}, "No Hub", colors.statusIdle},
      {{.link = HubLink::waitingForPad}, "Pad not connected", colors.statusWarning},
      {{.link = HubLink::waitingForPad, .foreignDeviceAttached = true}, "Pad not connected", colors.statusWarning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    bar->setValues(c.values);
    // The colour takes 450 ms to arrive; sampled earlier, the dot would still show a mix with the
    // previous case's colour.
    settle();
    EXPECT_EQ(part<QWidget>("status")->accessibleName(), c.text);
    EXPECT_EQ(dotColour(), c.dot);
  }
}

TEST_F(TopBarTest, TheDotMovesToItsNewColourOverFourHundredFiftyMilliseconds) {
  const auto& colors = *ScoreboardColors::light();
  bar->setValues({.link = HubLink::live});
  // Half of the 450 ms, so each channel should be near the mean of the idle and live colours. The
  // tolerance of 12 leaves room for the frame last drawn not falling exactly on the middle.
  clock.advance(std::chrono::milliseconds(225));
  const QColor half = dotColour();
  EXPECT_NEAR(half.red(), (colors.statusIdle.red() + colors.statusLive.red()) / 2.0, 12);
  EXPECT_NEAR(half.green(), (colors.statusIdle.green() + colors.statusLive.green()) / 2.0, 12);
  // The second half plus one frame period, because the final colour is drawn by a frame, which may
  // come just after the time is up.
  clock.advance(std::chrono::milliseconds(225) + FrameTween::framePeriod);
  EXPECT_EQ(dotColour(), colors.statusLive);
  EXPECT_EQ(clock.activeTimerCount(), 0u) << "no timer once the dot has arrived";
}

TEST_F(TopBarTest, TheStatusTooltipNamesTheOpenPort) {
  bar->setValues({.link = HubLink::live, .port = "/dev/ttyACM0"});
  EXPECT_EQ(part<QWidget>("status")->toolTip(), "/dev/ttyACM0");
  // No port is given this time, and the old one must not linger: each call hands in a complete set
  // of values, not a change to the last one.
  bar->setValues({.link = HubLink::searching});
  EXPECT_EQ(part<QWidget>("status")->toolTip(), "");
}

TEST_F(TopBarTest, ClearIsEnabledExactlyWhileTheStateHoldsAShot) {
  bar->setValues({.link = HubLink::live});
  EXPECT_FALSE(part("clear")->isEnabled());
  // The click on the disabled button must not reach the callback.
  click("clear");
  EXPECT_TRUE(calls.empty());

  bar->setValues({.link = HubLink::live, .holdsShot = true});
  EXPECT_TRUE(part("clear")->isEnabled());

  // Unplugged: the readout hides the shot, the button still clears it.
  bar->setValues({.link = HubLink::searching, .holdsShot = true});
  EXPECT_TRUE(part("clear")->isEnabled());
  click("clear");
  EXPECT_EQ(calls, std::vector<std::string>{"clear"});
}

TEST_F(TopBarTest, ClearLosesItsHoverCircleWhenItIsDisabledAndThePointerLeaves) {
  // What the window shows, not a fresh rendering: a widget that is not
  // repainted keeps its old pixels on the screen.
  auto clear = part("clear");
  // In window coordinates, since both the pointer and the screen pixel are addressed relative to
  // the window.
  const QPoint centre = clear->mapTo(&window, clear->rect().center());
  // Inside the hover circle (radius 20), outside the 28-wide icon.
  const QPoint inCircle = centre - QPoint(0, 17);
  // Events are pumped first so that a pending repaint reaches the window. If the button never asks
  // for one, the stale pixel stays and the comparison with `bare` fails; dotColour's fresh
  // rendering would hide that.
  auto onScreen = [&] {
    QCoreApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage().pixelColor(inCircle);
  };
  // Goes through the native window, so Qt itself works out which widget is entered and left, as
  // the hover state needs.
  auto movePointer = [&](QPoint to) {
    QTest::mouseMove(window.windowHandle(), to);
    QCoreApplication::processEvents();
  };
  // The pointer is moved off the button before the reference colour is taken; otherwise `bare`
  // might already contain the circle.
  movePointer({5, 150});
  bar->setValues({.link = HubLink::live, .holdsShot = true});
  const QColor bare = onScreen();

  movePointer(centre);
  ASSERT_TRUE(clear->underMouse());
  // Proves that the sampled pixel lies in the circle: 17 is between the icon's half width of 14
  // and the radius of 20. Without this, the equalities below could hold for a point the circle
  // never covers.
  ASSERT_NE(onScreen(), bare) << "the hover circle of an enabled button";

  // The shot is cleared while the pointer is on the button, which goes
  // disabled; then the pointer leaves.
  bar->setValues({.link = HubLink::live});
  EXPECT_EQ(onScreen(), bare) << "disabled under the pointer";
  movePointer({5, 150});
  EXPECT_EQ(onScreen(), bare) << "disabled, after the pointer left";

  // A new shot enables it again with the pointer elsewhere: still no circle.
  bar->setValues({.link = HubLink::live, .holdsShot = true});
  EXPECT_EQ(onScreen(), bare);
}

TEST_F(TopBarTest, TooltipsNameWhatEachButtonDoes) {
  struct Case {
    TopBarValues values;
    Brightness theme;
    const char* button;
    QString tip;
  };
  // The sound tip tells the present state, whereas the theme and full-screen tips tell what a
  // click would lead to. A missing sound device is mentioned only while the sound is on.
  const std::vector<Case> cases = {
      {{}, Brightness::light, "about", "About Zentik Scoreboard"},
      {{}, Brightness::light, "clear", "Clear score"},
      {{}, Brightness::light, "settings", "View, sound and theme"},
      {{.fullScreenOn = false}, Brightness::light, "fullScreen", "Full screen (F11)"},
      {{.fullScreenOn = true}, Brightness::light, "fullScreen", "Exit full screen (Esc)"},
      {{.soundOn = true}, Brightness::light, "sound", "Centre-hit sound on"},
      {{.soundOn = false}, Brightness::light, "sound", "Centre-hit sound off"},
      {{.soundOn = true, .soundDeviceMissing = true}, Brightness::light, "sound",
       "Centre-hit sound on: no sound device found"},
      {{.soundOn = false, .soundDeviceMissing = true}, Brightness::light, "sound", "Centre-hit sound off"},
      {{}, Brightness::light, "theme", "Dark theme"},
      {{}, Brightness::dark, "theme", "Light theme"},
      {{.sessionPanelOpen = false}, Brightness::light, "session", "Session"},
      {{.sessionPanelOpen = true}, Brightness::light, "session", "Session"},
      {{}, Brightness::light, "sessionOptions", "Session options"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // The theme button's tip depends on the installed theme and not on the values, so the theme is
    // set anew for each case.
    installTheme(&window, buildTheme(c.theme));
    bar->setValues(c.values);
    // This works for "settings" as well, although the wide bar hides it, because the lookup does
    // not ask for visibility.
    EXPECT_EQ(part(c.button)->toolTip(), c.tip);
    EXPECT_EQ(part(c.button)->accessibleName(), c.tip);
  }
  // Children come in the order they were added, so index 0 is the score segment and index 1 the
  // target one.
  auto segments = part<QWidget>("viewSwitch")->findChildren<QAbstractButton*>();
  ASSERT_EQ(segments.size(), 2);
  EXPECT_EQ(segments[0]->toolTip(), "Score");
  EXPECT_EQ(segments[1]->toolTip(), "Target and score");
}

TEST_F(TopBarTest, ButtonsRunTheirActions) {
  // The clear button is left out because it is disabled without a shot.
  for (const char* b : {"about", "sound", "theme", "fullScreen"}) click(b);
  EXPECT_EQ(calls, (std::vector<std::string>{"about", "sound", "theme", "fullScreen"}));
}

TEST_F(TopBarTest, TheLayoutSwitchShowsTheViewAndOffersTheOther) {
  auto segments = part<QWidget>("viewSwitch")->findChildren<QAbstractButton*>();
  ASSERT_EQ(segments.size(), 2);
  bar->setValues({.view = ScoreView::target});
  EXPECT_FALSE(segments[0]->isChecked());
  EXPECT_TRUE(segments[1]->isChecked());

  QTest::mouseClick(segments[1], Qt::LeftButton);
  EXPECT_TRUE(calls.empty()) << "the selected segment does nothing";
  QTest::mouseClick(segments[0], Qt::LeftButton);
  EXPECT_EQ(calls, std::vector<std::string>{"view score"});
  // The callback only recorded the request and no new view came in, so the mark has to stay on the
  // target segment.
  EXPECT_TRUE(segments[1]->isChecked()) << "the selection follows the view handed in, not the click";

  bar->setValues({.view = ScoreView::score});
  EXPECT_TRUE(segments[0]->isChecked());
  EXPECT_FALSE(segments[1]->isChecked());
}

TEST_F(TopBarTest, TheSettingsMenuOffersLayoutSoundAndThemeAndRunsThePickedEntry) {
  setWindowWidth(400);
  struct Case {
    TopBarValues values;
    QString entry;
    std::string call;
  };
  // The second row picks the layout already in force and still expects a call, unlike the selected
  // segment of the switch, which stays silent.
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
    QMenu* menu = bar->openMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QAction* picked = nullptr;
    for (QAction* a : menu->actions()) {
      texts << (a->isSeparator() ? "-" : a->text());
      // Found by text, so a renamed entry leaves `picked` null and stops the test before the
      // click.
      if (a->text() == c.entry) picked = a;
    }
    EXPECT_EQ(texts, (QStringList{"Score only", "Target and score", "-", "Sound on centre hit", "Dark theme", "-",
                                  "Session", "New session", "Series size", "Show the session on the target",
                                  "Export session\u2026", "-", "Shooter\u2026"}));
    ASSERT_NE(picked, nullptr);
    // Clicks where the open menu drew the entry, so the pick takes the same way as a user's.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(picked).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{c.call});
    EXPECT_EQ(bar->openMenu(), nullptr) << "picking an entry closes the menu";
  }
}

TEST_F(TopBarTest, TheSettingsMenuMarksTheCurrentLayoutAndSound) {
  setWindowWidth(400);
  installTheme(&window, buildTheme(Brightness::dark));
  bar->setValues({.view = ScoreView::score, .soundOn = false});
  click("settings");
  QMenu* menu = bar->openMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::pair<QString, bool>> marks;
  for (QAction* a : menu->actions()) {
    // Entries that open a submenu carry no mark of their own, which is why the series size and the
    // zone map are missing from the expected list.
    if (!a->isSeparator() && !a->menu()) marks.emplace_back(a->text(), a->isChecked());
  }
  EXPECT_EQ(marks, (std::vector<std::pair<QString, bool>>{{"Score only", true},
                                                          {"Target and score", false},
                                                          {"Sound on centre hit", false},
                                                          {"Light theme", false},
                                                          {"Session", false},
                                                          {"New session", false},
                                                          {"Export session\u2026", false},
                                                          {"Shooter\u2026", false}}));
  menu->close();
}

// The marks of the entries of `menu` and of its submenus, as "text" or
// "[x] text"; submenus' entries as "submenu / text".
QStringList marksOf(QMenu* menu, const QString& prefix = {}) {
  // Submenus are walked in place, so the result keeps the order in which the entries appear.
  QStringList out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) continue;
    if (a->menu()) {
      out << marksOf(a->menu(), a->text() + " / ");
      continue;
    }
    // With the prefix "Series size / ", a checked "20 shots" becomes "[x] Series size / 20 shots";
    // an entry that cannot be picked ends in " (disabled)".
    out << (a->isChecked() ? "[x] " : "") + prefix + a->text() + (a->isEnabled() ? "" : " (disabled)");
  }
  return out;
}

TEST_F(TopBarTest, TheSessionsEntriesRunTheirActionsFromTheSessionMenuOrTheCompactSettingsMenu) {
  struct Case {
    QStringList path;
    std::string call;
  };
  const std::vector<Case> cases = {
      {{"New session"}, "newSession"},
      {{"Series size", "5 shots"}, "series 5"},
      {{"Series size", "20 shots"}, "series 20"},
      {{"Show the session on the target", "This series"}, "zoneMap series"},
      {{"Show the session on the target", "The whole session"}, "zoneMap session"},
      {{"Show the session on the target", "Off"}, "zoneMap off"},
      {{"Export session\u2026"}, "export"},
      {{"Session"}, "sessionPanel"},  // the panel's toggle, in the compact bar only
  };
  // 800 gives the full bar with its session menu, 400 the compact one, where the same entries sit
  // in the settings menu.
  for (int width : {800, 400}) {
    setWindowWidth(width);
    const char* button = bar->isCompact() ? "settings" : "sessionOptions";
    for (const Case& c : cases) {
      // The full bar has a button of its own for the panel, so its session menu has no such entry.
      if (c.path == QStringList{"Session"} && !bar->isCompact()) continue;
      SCOPED_TRACE(c.path.join(" / ").toStdString() + " from " + button);
      calls.clear();
      // Without shots, "New session" and the export entry would be disabled and their cases would
      // record nothing.
      bar->setValues({.sessionHasShots = true});
      click(button);
      ASSERT_NE(bar->openMenu(), nullptr);
      testing::pickMenuEntry(bar->openMenu(), c.path);
      EXPECT_EQ(calls, std::vector<std::string>{c.call});
      EXPECT_EQ(bar->openMenu(), nullptr) << "picking an entry closes the menu";
    }
  }
}

TEST_F(TopBarTest, TheSessionMenuMarksTheSeriesSizeAndTheZoneMapAndNeedsAShotToStartAfreshOrExport) {
  struct Case {
    TopBarValues values;
    QStringList marks;
  };
  const std::vector<Case> cases = {
      {{.seriesSize = 20, .zoneMap = ZoneMap::session, .sessionHasShots = true},
       {"New session", "Series size / 5 shots", "Series size / 10 shots", "[x] Series size / 20 shots",
        "Show the session on the target / Off", "Show the session on the target / This series",
        "[x] Show the session on the target / The whole session", "Export session\u2026", "Shooter\u2026"}},
      {{.seriesSize = 10, .zoneMap = ZoneMap::off, .sessionHasShots = false},
       {"New session (disabled)", "Series size / 5 shots", "[x] Series size / 10 shots", "Series size / 20 shots",
        "[x] Show the session on the target / Off", "Show the session on the target / This series",
        "Show the session on the target / The whole session", "Export session\u2026 (disabled)", "Shooter\u2026"}},
      // One lane of several is named too.
      {{.seriesSize = 5, .zoneMap = ZoneMap::off, .sessionHasShots = true, .kind = BarKind::laneOfRange},
       {"New session", "[x] Series size / 5 shots", "Series size / 10 shots", "Series size / 20 shots",
        "[x] Show the session on the target / Off", "Show the session on the target / This series",
        "Show the session on the target / The whole session", "Export session\u2026", "Lane name\u2026",
        "Shooter\u2026"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.marks.join(", ").toStdString());
    bar->setValues(c.values);
    click("sessionOptions");
    QMenu* menu = bar->openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(marksOf(menu), c.marks);
    calls.clear();
    // Picking the disabled entry checks that it does nothing, beyond merely being marked as
    // disabled.
    if (!c.values.sessionHasShots) {
      testing::pickMenuEntry(menu, {"New session"});
      EXPECT_TRUE(calls.empty()) << "nothing to start afresh from";
    }
    // The pick above may or may not have closed the menu, so it is looked up again instead of
    // using `menu`.
    if (bar->openMenu()) bar->openMenu()->close();
  }
}

// A lane of several has its way back to the range; the range's own bar has
// only what concerns every lane.
TEST_F(TopBarTest, TheBarOfALaneOfSeveralLeadsBackAndTheRangesBarHasNoLaneControls) {
  // Hides the fixture's function of the same name and asks relative to the bar instead of the
  // window.
  auto shown = [this](const char* name) { return part<QWidget>(name)->isVisibleTo(bar); };
  EXPECT_FALSE(shown("backToRange")) << "one lane alone: the bar as it always was";
  bar->setValues({.kind = BarKind::laneOfRange});
  ASSERT_TRUE(shown("backToRange"));
  EXPECT_EQ(part("backToRange")->accessibleName(), "Back to the range (Esc)");
  click("backToRange");
  EXPECT_EQ(calls, std::vector<std::string>{"backToRange"});
  // The comma operator runs the click first, so openMenu() is read once the menu is there.
  testing::pickMenuEntry((click("sessionOptions"), bar->openMenu()), {"Lane name\u2026"});
  testing::pickMenuEntry((click("sessionOptions"), bar->openMenu()), {"Shooter\u2026"});
  EXPECT_EQ(calls, (std::vector<std::string>{"backToRange", "renameLane", "shooter"}));

  bar->setValues({.kind = BarKind::range});
  for (const char* name : {"backToRange", "viewSwitch", "clear", "session", "sessionOptions"}) {
    EXPECT_FALSE(shown(name)) << name;
  }
  for (const char* name : {"about", "sound", "theme", "fullScreen"}) EXPECT_TRUE(shown(name)) << name;
  setWindowWidth(400);
  click("settings");
  ASSERT_NE(bar->openMenu(), nullptr);
  QStringList texts;
  for (QAction* a : bar->openMenu()->actions()) texts << (a->isSeparator() ? "-" : a->text());
  // The exact list shows that the layout, session, lane and shooter entries are gone, along with
  // the separators that set them apart.
  EXPECT_EQ(texts, (QStringList{"Sound on centre hit", "Dark theme"}));
  bar->openMenu()->close();
}

TEST_F(TopBarTest, TheSessionToggleShowsWhetherThePanelIsOpenNotTheClick) {
  auto* session = part("session");
  ASSERT_TRUE(session->isCheckable());
  const QPoint ring = session->rect().center() + QPoint(0, 17);  // inside the layer, outside the icon
  // Grabs the button alone, so `ring` is in the button's own coordinates.
  auto layerColour = [&] { return session->grab().toImage().pixelColor(ring); };
  QTest::mouseMove(window.windowHandle(), QPoint(5, 150));  // the pointer away: no hover layer
  bar->setValues({.sessionPanelOpen = false});
  const QColor closed = layerColour();

  click("session");
  EXPECT_EQ(calls, std::vector<std::string>{"sessionPanel"});
  // Qt toggles a checkable button on a click by default; here the mark must wait for the values.
  EXPECT_FALSE(session->isChecked()) << "the panel opens when the screen says so";

  bar->setValues({.sessionPanelOpen = true});
  EXPECT_TRUE(session->isChecked());
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(session)->state().checked);
  // The pointer is sent away again so that a hover layer cannot mix into the colour.
  QTest::mouseMove(window.windowHandle(), QPoint(5, 150));
  const QColor open = layerColour();
  // The open toggle should be the closed colour moved 18% of the way to the accent: a channel at
  // 100 with an accent of 200 would give 118. The margin of 2 allows for rounding.
  const QColor onAccent = lerpColor(closed, ScoreboardColors::light()->accent, 0.18);
  EXPECT_NEAR(open.red(), onAccent.red(), 2) << "an open panel's toggle lies on the accent colour";
  EXPECT_NEAR(open.green(), onAccent.green(), 2);
  EXPECT_NEAR(open.blue(), onAccent.blue(), 2);
}

TEST_F(TopBarTest, AScreenReadersToggleAsksForTheOtherValueAsAClickDoesAndTheMarkFollowsTheValues) {
  auto segments = part<QWidget>("viewSwitch")->findChildren<QAbstractButton*>();
  ASSERT_EQ(segments.size(), 2);
  bar->setValues({.view = ScoreView::target, .sessionPanelOpen = false});
  // Runs the toggle action the way assistive technology does, without a mouse event. The
  // assertions inside leave only this lambda, and the test then goes on to its own checks.
  auto toggle = [](QAbstractButton* button) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(node->actionInterface(), nullptr);
    ASSERT_TRUE(node->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    node->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  };
  const struct {
    const char* what;
    QAbstractButton* button;
    std::vector<std::string> calls;
  } cases[] = {
      {"Session", part("session"), {"sessionPanel"}},
      {"Score", segments[0], {"view score"}},
      {"the layout already shown", segments[1], {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    toggle(c.button);
    EXPECT_EQ(calls, c.calls);
    // Checked after each toggle, since an accessible toggle could flip the mark directly without
    // passing through a click.
    EXPECT_FALSE(part("session")->isChecked()) << "the marks stay with the values handed in";
    EXPECT_FALSE(segments[0]->isChecked());
    EXPECT_TRUE(segments[1]->isChecked());
  }
  bar->setValues({.view = ScoreView::score, .sessionPanelOpen = true});
  EXPECT_TRUE(part("session")->isChecked());
  EXPECT_TRUE(segments[0]->isChecked());
  EXPECT_FALSE(segments[1]->isChecked());
}

TEST_F(TopBarTest, ANoticeStandsInTheStatusLineWhileItIsHandedIn) {
  const auto& colors = *ScoreboardColors::light();
  struct Case {
    std::optional<StatusNotice> notice;
    QString text;
    QColor dot;
  };
  // The link stays live throughout, so only the notice can change the line. Its flag picks the
  // warning colour over the live one, and without a notice the link's own text returns.
  const std::vector<Case> cases = {
      {StatusNotice{"Shots are not being saved", true}, "Shots are not being saved", colors.statusWarning},
      {StatusNotice{"Session exported", false}, "Session exported", colors.statusLive},
      {std::nullopt, "Pad connected", colors.statusLive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    bar->setValues({.link = HubLink::live, .notice = c.notice});
    settle();
    EXPECT_EQ(part<QWidget>("status")->accessibleName(), c.text);
    EXPECT_EQ(dotColour(), c.dot);
  }
}

TEST_F(TopBarTest, TheBarCanGoWhileItsMenuIsOpen) {
  setWindowWidth(400);
  click("settings");
  // A QPointer turns null when its object is destroyed, so it can tell afterwards whether the menu
  // went with the bar.
  QPointer<QMenu> menu = bar->openMenu();
  ASSERT_TRUE(menu);
  // Deleting a child takes it off its parent's list, so the window will not delete the bar a
  // second time.
  delete bar;
  bar = nullptr;
  EXPECT_FALSE(menu);
}

}  // namespace
}  // namespace zentik
