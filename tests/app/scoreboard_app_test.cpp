/*
 * Runs the whole application widget on a test root to check which theme it shows, how one theme
 * passes into another, and when it holds the wake lock. open() builds the root and then the app on
 * it; a test changes a setting, the desktop's brightness or the Hub's presence and steps the
 * virtual clock. The theme is mostly judged by one painted background pixel. The app works on the
 * root by reference, so it has to be destroyed first.
 */
#include "app/scoreboard_app.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "app/ui/scoreboard_screen.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/top_bar.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

// Notes the requests in order and answers at once, so a test sees repeated or needless calls as
// well as the final state.
struct RecordingWakeLock : WakeLock {
  std::vector<bool> calls;
  Future<void> toggle(bool enable) override {
    calls.push_back(enable);
    return Future<void>::done();
  }
};

class AppTest : public testing::WidgetTest {
 protected:
  void TearDown() override {
    // The app goes before the root it refers to; the flush then runs what both have left queued on
    // the virtual clock.
    app.reset();
    root.reset();
    clock.flush();
  }

  void open(std::map<std::string, testing::MemoryPreferencesStore::Value> stored = {},
            Brightness system = Brightness::light) {
    root = std::make_unique<testing::ScoreboardRoot>(std::move(stored));
    app = std::make_unique<ScoreboardApp>(**root, ScoreboardApp::Platform{.wakeLock = wakeLock, .systemBrightness = system});
    app->resize(900, 600);
    app->show();
    QCoreApplication::processEvents();
  }

  // The background as painted, in the bottom right corner, beside the body
  // and beyond the reach of the target's shadow.
  QColor background() { return app->grab(QRect(895, 595, 1, 1)).toImage().pixelColor(0, 0); }
  // One frame longer than the change, because the tween moves in frame steps and its last one may
  // fall just after the nominal end.
  void settle() { clock.advance(ScoreboardApp::themeChange + FrameTween::framePeriod); }

  std::shared_ptr<RecordingWakeLock> wakeLock = std::make_shared<RecordingWakeLock>();
  std::unique_ptr<testing::ScoreboardRoot> root;
  std::unique_ptr<ScoreboardApp> app;
};

TEST_F(AppTest, TheRootViewIsTheScoreboardUnderItsTitle) {
  open();
  EXPECT_EQ(app->windowTitle(), "Zentik Scoreboard");
  ASSERT_NE(app->screen(), nullptr);
  EXPECT_EQ(app->screen()->geometry(), app->rect());
}

TEST_F(AppTest, TheThemeModeChoosesTheTheme) {
  struct Case {
    const char* stored;  // nothing stored: system
    Brightness system;
    QRgb background;
  };
  // The rows with an explicit mode have the opposite desktop brightness, so an app that followed
  // the desktop would fail them.
  for (const Case& c : {Case{nullptr, Brightness::light, 0xFFF3F6F8}, Case{nullptr, Brightness::dark, 0xFF0B0F12},
                        Case{"light", Brightness::dark, 0xFFF3F6F8}, Case{"dark", Brightness::light, 0xFF0B0F12},
                        Case{"System", Brightness::dark, 0xFF0B0F12}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    std::map<std::string, testing::MemoryPreferencesStore::Value> stored;
    if (c.stored) stored["theme"] = std::string(c.stored);
    open(stored, c.system);
    EXPECT_EQ(background().rgba(), c.background);
    // open() replaces root before app. The old app must be gone by then, or it would outlive the
    // root it refers to.
    app.reset();
    root.reset();
  }
}

TEST_F(AppTest, AChangeOfThemeTakesTwoHundredMilliseconds) {
  open();
  const QColor light = ScoreboardColors::light()->background;
  const QColor dark = ScoreboardColors::dark()->background;
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::dark);
  EXPECT_EQ(app->brightness(), Brightness::dark);
  EXPECT_EQ(background(), light) << "no jump at the start";
  clock.advance(FrameTween::framePeriod * 6);  // the frame at 100 ms
  const QColor half = background();
  // Half of the 200 ms change shows about the mean of both colours; the tolerance of 8 leaves room
  // for the frame's exact moment.
  EXPECT_NEAR(half.red(), (light.red() + dark.red()) / 2.0, 8);
  EXPECT_NEAR(half.blue(), (light.blue() + dark.blue()) / 2.0, 8);
  clock.advance(100ms + FrameTween::framePeriod);
  EXPECT_EQ(background(), dark);
  EXPECT_EQ(ScoreboardColors::of(app->screen()->topBar()), ScoreboardColors::dark())
      << "the end of the change is the dark set itself";
}

TEST_F(AppTest, SystemModeFollowsTheDesktopAndAnExplicitModeDoesNot) {
  open();
  app->setSystemBrightness(Brightness::dark);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::dark()->background);

  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::light);
  settle();
  app->setSystemBrightness(Brightness::light);
  // The desktop ends on dark, the opposite of the chosen mode, so a screen still following it
  // would be caught.
  app->setSystemBrightness(Brightness::dark);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}

TEST_F(AppTest, AChangeBackHalfWayStartsFromWhatIsShown) {
  open();
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::dark);
  clock.advance(100ms);
  const QColor half = background();
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::light);
  // Half a frame is too short for a visible step, so the colour must still be close to the one
  // shown when the mode was turned back.
  clock.advance(FrameTween::framePeriod / 2);
  EXPECT_NEAR(background().red(), half.red(), 2) << "no jump back to either end";
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}

TEST_F(AppTest, TheThemeButtonSwitchesToTheOtherThemeWhateverTheMode) {
  open({}, Brightness::dark);
  auto* theme = app->screen()->topBar()->findChild<QAbstractButton*>("theme");
  EXPECT_EQ(theme->toolTip(), "Light theme");
  theme->click();
  // The stored mode was system. The click stores the opposite of the theme on show, not of the
  // mode.
  EXPECT_EQ((**root).read(settingsProvider).themeMode, ThemeMode::light);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
  EXPECT_EQ(theme->toolTip(), "Dark theme");
}

TEST_F(AppTest, TheWakeLockIsHeldWhileAHubIsPresent) {
  open();
  EXPECT_EQ(root->discovery->calls(), 1) << "building the root view started the Hub search";
  // Nothing is asked of the wake lock without a Hub, not even a release at the start.
  EXPECT_TRUE(wakeLock->calls.empty());
  root->plugInHub();
  clock.advance(1s);
  EXPECT_EQ(wakeLock->calls, std::vector<bool>{true});
  root->unplug();
  clock.flush();
  EXPECT_EQ(wakeLock->calls, (std::vector<bool>{true, false}));
}

}  // namespace
}  // namespace zentik
