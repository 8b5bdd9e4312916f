// The Linux main window with the real engine and the real application module
// (data/app.so from this build), on Qt's offscreen platform.

#include "host/linux/host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "platform/channel_codec.h"
#include "platform/messenger.h"
#include "tests/support/accessible_text.h"
#include "tests/support/asset_folder.h"
#include "tests/support/qt_wait.h"

namespace zentik {
namespace {

using testing::findNamed;
using testing::processUntil;

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

LaunchSettings buildSettings(std::string module = ZENTIK_BIN_DIR "/data/app.so") {
  return LaunchSettings{ZENTIK_BIN_DIR "/data/app_assets", std::move(module), "", {}};
}

class HostWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // No sound device is needed: SDL's silent driver plays.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
  }
  void SetUp() override {
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", config.filePath("data").toUtf8().constData(), 1);  // the session journals
  }

  // A reply as the module would see it.
  ChannelReply call(HostWindow& window, const char* channel, const std::string& method, ChannelValue argument) {
    auto sent = window.engine()->messenger().send(channel, encodeMethodCall({method, std::move(argument)}));
    EXPECT_TRUE(processUntil([&] { return sent.isCompleted(); }));
    const auto& bytes = sent.get();
    if (!bytes) return NotImplementedReply{};
    return decodeReply(*bytes).value();
  }

  QTemporaryDir config;
};

const ChannelReply success = SuccessReply{};
const ChannelReply notImplemented = NotImplementedReply{};

TEST_F(HostWindowTest, OpensHiddenAndShowsItselfOnceTheFirstFrameIsPainted) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  EXPECT_FALSE(window.isVisible()) << "nothing is shown before the view's first frame";
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));

  EXPECT_EQ(window.windowTitle(), "Zentik Scoreboard");
  EXPECT_EQ(window.pos(), QPoint(10, 10));
  EXPECT_FALSE(window.windowIcon().pixmap(64).isNull()) << "the program's icon";
  EXPECT_EQ(window.size(), QSize(1200, 760));
  EXPECT_EQ(window.minimumSize(), QSize(360, 420));
  EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  // The module's view is the window's only content and fills it.
  QWidget* view = window.engine()->view();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->parentWidget(), &window);
  EXPECT_EQ(view->geometry(), window.rect());
  window.resize(700, 500);
  ASSERT_TRUE(processUntil([&] { return view->size() == QSize(700, 500); }));

  // Shown once: hiding it again is not undone by later frames.
  window.hide();
  window.engine()->forceRedraw();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(HostWindowTest, AModuleThatCannotBeLoadedLeavesTheWindowUnopened) {
  HostWindow window(buildSettings(ZENTIK_BIN_DIR "/data/no-such-module.so"));
  EXPECT_FALSE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  EXPECT_EQ(window.engine(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

TEST_F(HostWindowTest, FullScreenFromAMaximizedWindowAndBack) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  window.showMaximized();
  ASSERT_TRUE(processUntil([&] { return window.isMaximized(); }));

  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", true), success);
  ASSERT_TRUE(processUntil([&] { return window.isFullScreen(); }));
  EXPECT_EQ(window.geometry(), window.screen()->geometry()) << "the whole monitor, not only its free area";
  // A second "true" keeps what the first one saved.
  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", true), success);

  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", false), success);
  ASSERT_TRUE(processUntil([&] { return !window.isFullScreen(); }));
  EXPECT_TRUE(window.isMaximized());
}

TEST_F(HostWindowTest, FullScreenFromANormalWindowRestoresItsPlace) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  window.setGeometry(40, 50, 800, 600);
  const QRect before = window.geometry();

  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", false), success) << "already normal";
  EXPECT_EQ(window.geometry(), before);
  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", true), success);
  ASSERT_TRUE(processUntil([&] { return window.isFullScreen(); }));
  EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", false), success);
  ASSERT_TRUE(processUntil([&] { return !window.isFullScreen() && window.geometry() == before; }));
  EXPECT_FALSE(window.isMaximized());
}

// The window manager changes the form by itself (a desktop shortcut, a
// double-click on the title bar); here through the window's platform
// window, where such a change comes in. The module's screen follows, so its
// own keys then work from the form the window has.
TEST_F(HostWindowTest, FullScreenEnteredOrLeftByTheWindowManagerIsFollowedByTheModule) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  ASSERT_NE(findNamed(&window, "Full screen (F11)"), nullptr);
  auto windowManager = [&](Qt::WindowStates states) { window.windowHandle()->setWindowStates(states); };
  auto press = [&](Qt::Key key) { QTest::keyClick(window.engine()->view()->focusWidget(), key); };

  struct Case {
    const char* what;
    Qt::WindowStates before;
    Qt::Key key;  // pressed in the screen once it shows full screen
  };
  const std::vector<Case> cases = {
      {"entered, then F11", Qt::WindowNoState, Qt::Key_F11},
      {"entered, then Esc", Qt::WindowNoState, Qt::Key_Escape},
      {"entered from maximized, then F11", Qt::WindowMaximized, Qt::Key_F11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    windowManager(c.before);
    ASSERT_TRUE(processUntil([&] { return window.windowState() == c.before; }));
    windowManager(c.before | Qt::WindowFullScreen);
    EXPECT_TRUE(processUntil([&] { return findNamed(&window, "Exit full screen (Esc)") != nullptr; }));
    press(c.key);
    EXPECT_TRUE(processUntil([&] { return window.windowState() == c.before; })) << "back to the state before";
    EXPECT_TRUE(processUntil([&] { return findNamed(&window, "Full screen (F11)") != nullptr; }));
  }

  // Left by the window manager: the screen leaves its full-screen form and
  // asks nothing, so the window stays as the window manager left it.
  press(Qt::Key_F11);
  ASSERT_TRUE(processUntil([&] { return window.isFullScreen(); }));
  ASSERT_TRUE(processUntil([&] { return findNamed(&window, "Exit full screen (Esc)") != nullptr; }));
  windowManager(Qt::WindowNoState);
  EXPECT_TRUE(processUntil([&] { return findNamed(&window, "Full screen (F11)") != nullptr; }));
  EXPECT_FALSE(window.isFullScreen());
  press(Qt::Key_F11);
  EXPECT_TRUE(processUntil([&] { return window.isFullScreen(); })) << "F11 enters again";
}

// The module hears of every change of the window's form, also one made at a
// request (here from the test, not from the module's screen): a request that
// crosses the window manager's own changes on their way then still leaves the
// screen agreeing with the window.
TEST_F(HostWindowTest, FullScreenAtARequestIsToldToTheModuleToo) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  for (const bool fullScreen : {true, false}) {
    EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", fullScreen), success);
    EXPECT_TRUE(processUntil([&] {
      return findNamed(&window, fullScreen ? "Exit full screen (Esc)" : "Full screen (F11)") != nullptr;
    })) << fullScreen;
  }
}

TEST_F(HostWindowTest, TheWindowChannelTakesOnlySetFullScreenWithATruthValue) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  for (const auto& argument : {ChannelValue(), ChannelValue(1), ChannelValue("true")}) {
    EXPECT_EQ(call(window, HostWindow::windowChannel, "setFullScreen", argument), notImplemented) << argument;
  }
  EXPECT_EQ(call(window, HostWindow::windowChannel, "setfullscreen", true), notImplemented);
  EXPECT_EQ(call(window, HostWindow::windowChannel, "minimize", ChannelValue()), notImplemented);
  EXPECT_FALSE(window.isFullScreen());
}

TEST_F(HostWindowTest, TheSoundChannel) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  const ChannelReply notPlayed = ErrorReply{"not_played", "PlaySound failed", {}};

  // The module offers its centre sound at start; once that has arrived, it plays.
  EXPECT_TRUE(processUntil([&] { return call(window, HostWindow::soundChannel, "play", ChannelValue()) == success; }));

  EXPECT_EQ(call(window, HostWindow::soundChannel, "load", Bytes{}), success);
  EXPECT_EQ(call(window, HostWindow::soundChannel, "play", ChannelValue()), notPlayed);
  EXPECT_EQ(call(window, HostWindow::soundChannel, "load", Bytes{'R', 'I', 'F', 'F', 0, 0}), success)
      << "any bytes are taken";
  EXPECT_EQ(call(window, HostWindow::soundChannel, "play", ChannelValue()), notPlayed);

  EXPECT_EQ(call(window, HostWindow::soundChannel, "load", testing::smallWav(8000)), success);
  EXPECT_EQ(call(window, HostWindow::soundChannel, "play", ChannelValue()), success);
  EXPECT_EQ(call(window, HostWindow::soundChannel, "play", ChannelValue()), success) << "starts again";

  const ChannelReply badArgument = ErrorReply{"bad_argument", "load takes the WAV's bytes", {}};
  for (const auto& argument : {ChannelValue(), ChannelValue("RIFF"), ChannelValue(ChannelValue::List{1, 2})}) {
    EXPECT_EQ(call(window, HostWindow::soundChannel, "load", argument), badArgument) << argument;
  }
  EXPECT_EQ(call(window, HostWindow::soundChannel, "play", ChannelValue()), success)
      << "a refused load leaves the sound as it was";
  EXPECT_EQ(call(window, HostWindow::soundChannel, "Play", ChannelValue()), notImplemented);
  EXPECT_EQ(call(window, HostWindow::soundChannel, "stop", ChannelValue()), notImplemented);
}

TEST_F(HostWindowTest, ClosingRemovesTheChannelsAndEndsTheModule) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  QPointer<QWidget> view = window.engine()->view();
  EXPECT_TRUE(window.close());
  EXPECT_EQ(window.engine(), nullptr);
  EXPECT_TRUE(view.isNull()) << "the module's view goes with the engine";
}

// The module offers its centre sound as it starts; closing before the host
// has even received that message ends the run with the answer still owed.
// Whatever the module kept for that answer goes with it (the sanitizer build
// fails the test on a leak).
TEST_F(HostWindowTest, ClosingWhileTheModuleStillAwaitsTheHostLeavesNothingBehind) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  EXPECT_TRUE(window.close());
  EXPECT_EQ(window.engine(), nullptr);
  QCoreApplication::processEvents();
}

// The window's icon is the program's picture at the sizes window systems ask
// for, drawn at build time: nothing of it depends on an SVG reader being
// installed where the program runs.
TEST_F(HostWindowTest, TheWindowIconComesAtEverySizeAsPictures) {
  HostWindow window(buildSettings());
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  QList<QSize> sizes = window.windowIcon().availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
  const QImage large = window.windowIcon().pixmap(256).toImage();
  EXPECT_EQ(qAlpha(large.pixel(0, 0)), 0) << "the rounded square's corner";
  const QColor inside = large.pixelColor(128, 40);
  EXPECT_GT(inside.blue(), inside.red() + 60) << "the blue square";
}

}  // namespace
}  // namespace zentik
