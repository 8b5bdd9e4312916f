// The root view: as the module builds it, on the desktop's colour scheme
// from its first frame, with a stand-in for the settings portal on a private
// session bus; in a root scope of the tests, its themes and wake lock; and
// the wake-lock rule on its own.

#include "app/root_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLayout>
#include <memory>
#include <optional>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/ui/scoreboard_screen.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "app/ui/widgets/top_bar.h"
#include "tests/support/fake_link.h"
#include "tests/support/fake_portal.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/virtual_time.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::FakePortal;
using testing::processUntil;

struct NoWakeLock : WakeLock {
  Future<void> toggle(bool) override { return Future<void>::done(); }
};

// Counts the theme's installs on a widget: every frame of a theme change is one.
class PaletteChanges : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::PaletteChange) ++count;
    return false;
  }
};

class RootViewTest : public testing::WidgetTest {
 protected:
  void SetUp() override {
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
    portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));  // dark
  }
  void TearDown() override {
    view.reset();
    desktop.reset();
    root.reset();
    clock.flush();
  }

  // Builds the view as the module does and paints its first frame. With
  // `timePasses`, virtual time passes ten milliseconds a turn of the event
  // loop meanwhile; without, none passes, so only an answer can end a wait.
  QImage open(bool timePasses = false) {
    EXPECT_TRUE(bus.serve(portal));
    desktop = portalDesktopSettings(bus.app);
    {
      std::optional<testing::TimePassesWhileWaiting> ticks;
      if (timePasses) ticks.emplace(clock, std::chrono::milliseconds(10));
      const MonoTime start = clock.monoNow();
      view.reset(static_cast<RootView*>(createRootView(**root, *desktop, std::make_shared<NoWakeLock>())));
      waited = std::chrono::duration_cast<Duration>(clock.monoNow() - start);
    }
    view->installEventFilter(&paletteChanges);
    // Laid out at its size and painted off screen, as the engine does first.
    view->resize(900, 600);
    view->layout()->activate();
    return view->grab().toImage();
  }

  // The background in the bottom right corner, beyond the target's shadow.
  static QColor background(const QImage& frame) { return frame.pixelColor(frame.width() - 5, frame.height() - 5); }
  QColor background() { return background(view->grab().toImage()); }

  testing::PortalBus bus;
  FakePortal portal;
  std::unique_ptr<testing::ScoreboardRoot> root = std::make_unique<testing::ScoreboardRoot>();
  std::unique_ptr<DesktopSettings> desktop;
  std::unique_ptr<RootView> view;
  PaletteChanges paletteChanges;
  Duration waited{};
};

TEST_F(RootViewTest, OnADarkDesktopTheFirstFrameIsDarkAndNothingFades) {
  const QImage first = open();
  EXPECT_EQ(background(first), ScoreboardColors::dark()->background);

  // All the desktop had to say has been heard, and the time a change of
  // theme would take has passed.
  ASSERT_TRUE(processUntil([&] { return desktop->hasAnswered(); }));
  QCoreApplication::processEvents();
  clock.advance(RootView::themeChange + FrameTween::framePeriod);
  EXPECT_EQ(paletteChanges.count, 0) << "no change of theme ran for the first choice";
  EXPECT_EQ(background(), ScoreboardColors::dark()->background);
}

TEST_F(RootViewTest, AnExplicitThemeModeStillWins) {
  root = std::make_unique<testing::ScoreboardRoot>(
      std::map<std::string, testing::MemoryPreferencesStore::Value>{{"theme", std::string("light")}});
  EXPECT_EQ(background(open()), ScoreboardColors::light()->background);
}

TEST_F(RootViewTest, ASlowDesktopIsWaitedForOnlySoLongThenItsAnswerFadesIn) {
  portal.held = true;
  const QImage first = open(true);
  EXPECT_EQ(waited, desktopAnswerWait);
  EXPECT_EQ(background(first), ScoreboardColors::light()->background) << "light after the bound";

  portal.release();
  ASSERT_TRUE(processUntil([&] { return view->brightness() == Brightness::dark; }));
  EXPECT_EQ(background(), ScoreboardColors::light()->background) << "a change starts where the screen is";
  clock.advance(FrameTween::framePeriod * 6);  // the frame at 100 ms
  const QColor half = background();
  const QColor light = ScoreboardColors::light()->background, dark = ScoreboardColors::dark()->background;
  EXPECT_NEAR(half.red(), (light.red() + dark.red()) / 2, 8);
  clock.advance(RootView::themeChange);
  EXPECT_EQ(background(), ScoreboardColors::dark()->background);
}

TEST_F(RootViewTest, LaterChangesOfTheDesktopAreAnimated) {
  open();
  bus.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));  // light
  ASSERT_TRUE(processUntil([&] { return view->brightness() == Brightness::light; }));
  clock.advance(RootView::themeChange + FrameTween::framePeriod);
  EXPECT_GT(paletteChanges.count, 5) << "frame by frame";
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}


// --- the view itself, in a root scope of the tests -------------------------

struct RecordingWakeLock : WakeLock {
  std::vector<bool> calls;
  Future<void> toggle(bool enable) override {
    calls.push_back(enable);
    return Future<void>::done();
  }
};

class RootViewInScope : public testing::WidgetTest {
 protected:
  void TearDown() override {
    app.reset();
    root.reset();
    clock.flush();
  }

  void open(std::map<std::string, testing::MemoryPreferencesStore::Value> stored = {},
            Brightness system = Brightness::light) {
    root = std::make_unique<testing::ScoreboardRoot>(std::move(stored));
    app = std::make_unique<RootView>(**root, RootView::Platform{.wakeLock = wakeLock, .systemBrightness = system});
    app->resize(900, 600);
    app->show();
    QCoreApplication::processEvents();
  }

  // The background as painted, in the bottom right corner, beside the body
  // and beyond the reach of the target's shadow.
  QColor background() { return app->grab(QRect(895, 595, 1, 1)).toImage().pixelColor(0, 0); }
  void settle() { clock.advance(RootView::themeChange + FrameTween::framePeriod); }

  std::shared_ptr<RecordingWakeLock> wakeLock = std::make_shared<RecordingWakeLock>();
  std::unique_ptr<testing::ScoreboardRoot> root;
  std::unique_ptr<RootView> app;
};

TEST_F(RootViewInScope, TheRootViewIsTheScoreboardUnderItsTitle) {
  open();
  EXPECT_EQ(app->windowTitle(), "Zentik Scoreboard");
  ASSERT_NE(app->screen(), nullptr);
  EXPECT_EQ(app->screen()->geometry(), app->rect());
}

TEST_F(RootViewInScope, TheThemeModeChoosesTheTheme) {
  struct Case {
    const char* stored;  // nothing stored: system
    Brightness system;
    QRgb background;
  };
  for (const Case& c : {Case{nullptr, Brightness::light, 0xFFF3F6F8}, Case{nullptr, Brightness::dark, 0xFF0B0F12},
                        Case{"light", Brightness::dark, 0xFFF3F6F8}, Case{"dark", Brightness::light, 0xFF0B0F12},
                        Case{"System", Brightness::dark, 0xFF0B0F12}}) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    std::map<std::string, testing::MemoryPreferencesStore::Value> stored;
    if (c.stored) stored["theme"] = std::string(c.stored);
    open(stored, c.system);
    EXPECT_EQ(background().rgba(), c.background);
    app.reset();
    root.reset();
  }
}

TEST_F(RootViewInScope, AChangeOfThemeTakesTwoHundredMilliseconds) {
  open();
  const QColor light = ScoreboardColors::light()->background;
  const QColor dark = ScoreboardColors::dark()->background;
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::dark);
  EXPECT_EQ(app->brightness(), Brightness::dark);
  EXPECT_EQ(background(), light) << "no jump at the start";
  clock.advance(FrameTween::framePeriod * 6);  // the frame at 100 ms
  const QColor half = background();
  EXPECT_NEAR(half.red(), (light.red() + dark.red()) / 2.0, 8);
  EXPECT_NEAR(half.blue(), (light.blue() + dark.blue()) / 2.0, 8);
  clock.advance(100ms + FrameTween::framePeriod);
  EXPECT_EQ(background(), dark);
  EXPECT_EQ(ScoreboardColors::of(app->screen()->topBar()), ScoreboardColors::dark())
      << "the end of the change is the dark set itself";
}

TEST_F(RootViewInScope, SystemModeFollowsTheDesktopAndAnExplicitModeDoesNot) {
  open();
  app->setSystemBrightness(Brightness::dark);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::dark()->background);

  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::light);
  settle();
  app->setSystemBrightness(Brightness::light);
  app->setSystemBrightness(Brightness::dark);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}

TEST_F(RootViewInScope, AChangeBackHalfWayStartsFromWhatIsShown) {
  open();
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::dark);
  clock.advance(100ms);
  const QColor half = background();
  (**root).readNotifier(settingsProvider)->setThemeMode(ThemeMode::light);
  clock.advance(FrameTween::framePeriod / 2);
  EXPECT_NEAR(background().red(), half.red(), 2) << "no jump back to either end";
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}

TEST_F(RootViewInScope, TheThemeButtonSwitchesToTheOtherThemeWhateverTheMode) {
  open({}, Brightness::dark);
  auto* theme = app->screen()->topBar()->findChild<QAbstractButton*>("theme");
  EXPECT_EQ(theme->toolTip(), "Light theme");
  theme->click();
  EXPECT_EQ((**root).read(settingsProvider).themeMode, ThemeMode::light);
  settle();
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
  EXPECT_EQ(theme->toolTip(), "Dark theme");
}

TEST_F(RootViewInScope, TheWakeLockIsHeldWhileAHubIsPresent) {
  open();
  EXPECT_EQ(root->discovery->calls(), 1) << "building the root view started the Hub search";
  EXPECT_TRUE(wakeLock->calls.empty());
  root->plugInHub();
  clock.advance(1s);
  EXPECT_EQ(wakeLock->calls, std::vector<bool>{true});
  root->unplug();
  clock.flush();
  EXPECT_EQ(wakeLock->calls, (std::vector<bool>{true, false}));
}

// --- the wake-lock rule ----------------------------------------------------

struct SilentSound : ShotSoundPlatform {
  Future<void> prepare() override { return Future<void>::done(); }
  Future<void> playCentre() override { return Future<void>::done(); }
};

using WakeLockRule = testing::VirtualTimeTest;

TEST_F(WakeLockRule, TheWakeLockIsHeldWhileAHubIsPresentAndUntouchedOtherwise) {
  auto discovery = std::make_shared<testing::FakeDiscovery>();
  auto transports = std::make_shared<testing::FakeTransportFactory>();
  auto root = std::make_unique<ProviderContainer>(std::vector<Override>{
      preferencesProvider.overrideWithValue(std::make_shared<testing::MemoryPreferencesStore>(settingsKeys())),
      discoverPortsProvider.overrideWithValue(testing::discoverWith(discovery)),
      createTransportProvider.overrideWithValue(testing::createWith(transports)),
      shotSoundProvider.overrideWithValue(std::make_shared<SilentSound>()),
  });
  auto lock = std::make_shared<RecordingWakeLock>();
  auto sub = keepAwakeWhileHubPresent(*root, lock);
  clock.flush();
  EXPECT_TRUE(lock->calls.empty()) << "the initial state does not touch the lock";
  EXPECT_EQ(discovery->calls(), 1) << "the listen created the scoreboard, which started the search";

  discovery->setPorts({DiscoveredPort{"/dev/ttyACM0", "S"}});
  clock.advance(1s);  // waitingForPad
  transports->last()->push(encodeHubFrame(1, 1));
  clock.advance(100ms);  // live
  clock.advance(5s);     // waitingForPad again
  EXPECT_EQ(lock->calls, (std::vector<bool>{true}));

  discovery->setPorts({});
  transports->last()->disconnect();
  clock.flush();  // searching
  EXPECT_EQ(lock->calls, (std::vector<bool>{true, false}));

  transports->settle();
  root.reset();
  clock.flush();
}

}  // namespace
}  // namespace zentik
