// The root view as the module builds it: on the desktop's colour scheme from
// its first frame, with a stand-in for the settings portal on a private
// session bus.

#include "app/root_view.h"

#include <gtest/gtest.h>

#include <QLayout>
#include <memory>
#include <optional>

#include "app/scoreboard_app.h"
#include "app/ui/theme.h"
#include "app/ui/widgets/frame_tween.h"
#include "tests/support/fake_portal.h"
#include "tests/support/qt_wait.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/widget_test.h"

namespace zentik {
namespace {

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
      view.reset(static_cast<ScoreboardApp*>(createRootView(**root, *desktop, std::make_shared<NoWakeLock>())));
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
  std::unique_ptr<ScoreboardApp> view;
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
  clock.advance(ScoreboardApp::themeChange + FrameTween::framePeriod);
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
  clock.advance(ScoreboardApp::themeChange);
  EXPECT_EQ(background(), ScoreboardColors::dark()->background);
}

TEST_F(RootViewTest, LaterChangesOfTheDesktopAreAnimated) {
  open();
  bus.change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));  // light
  ASSERT_TRUE(processUntil([&] { return view->brightness() == Brightness::light; }));
  clock.advance(ScoreboardApp::themeChange + FrameTween::framePeriod);
  EXPECT_GT(paletteChanges.count, 5) << "frame by frame";
  EXPECT_EQ(background(), ScoreboardColors::light()->background);
}

}  // namespace
}  // namespace zentik
