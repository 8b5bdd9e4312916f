// The main window under a real window manager (openbox on a private Xvfb),
// with the real engine and application module: full screen that the window
// manager gives or takes by itself reaches the module's screen, and what the
// screen's own keys do afterwards starts from the form the window has.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

#include "host/linux/host_window.h"
#include "tests/support/accessible_text.h"
#include "tests/support/desktop_session.h"
#include "tests/support/qt_wait.h"

namespace zentik {
namespace {

using testing::findNamed;
using testing::processUntil;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
  xcb_atom_t found = XCB_ATOM_NONE;
  if (reply) found = reply->atom;
  std::free(reply);
  return found;
}

// Asks the window manager to put the window into full screen or out of it,
// the way desktop tools and pagers do (_NET_WM_STATE); the window manager
// then changes the window by itself.
void askWindowManager(QWidget& window, bool fullScreen) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  xcb_connection_t* connection = x11->connection();
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = static_cast<xcb_window_t>(window.winId());
  message.type = atom(connection, "_NET_WM_STATE");
  message.data.data32[0] = fullScreen ? 1 : 0;  // add, remove
  message.data.data32[1] = atom(connection, "_NET_WM_STATE_FULLSCREEN");
  message.data.data32[3] = 2;  // asked by a tool, not by the program
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

class UnderAWindowManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop = new testing::DesktopSession(true); }
  static void TearDownTestSuite() { delete desktop; }

  void SetUp() override {
    if (!desktop->ready()) GTEST_SKIP() << "Xvfb with openbox is not available";
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1000, 700}));
    ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
    ASSERT_TRUE(processUntil([&] { return findNamed(&window, "Full screen (F11)") != nullptr; }));
  }

  bool screenSays(const char* name) {
    return processUntil([&] { return findNamed(&window, name) != nullptr; });
  }
  void press(Qt::Key key) { QTest::keyClick(window.engine()->view()->focusWidget(), key); }

  static inline testing::DesktopSession* desktop = nullptr;
  QTemporaryDir config;
  HostWindow window{LaunchSettings{ZENTIK_BIN_DIR "/data/app_assets", ZENTIK_BIN_DIR "/data/app.so", "", {}}};
};

TEST_F(UnderAWindowManager, FullScreenTheWindowManagerGivesOrTakesIsFollowedByTheScreen) {
  askWindowManager(window, true);
  EXPECT_TRUE(processUntil([&] { return window.isFullScreen(); }));
  EXPECT_TRUE(screenSays("Exit full screen (Esc)"));
  askWindowManager(window, false);
  EXPECT_TRUE(processUntil([&] { return !window.isFullScreen(); }));
  EXPECT_TRUE(screenSays("Full screen (F11)"));
  const QRect before = window.geometry();

  // Given by the window manager, taken back with the screen's own key: the
  // window returns to where it was.
  askWindowManager(window, true);
  ASSERT_TRUE(screenSays("Exit full screen (Esc)"));
  press(Qt::Key_Escape);
  EXPECT_TRUE(processUntil([&] { return !window.isFullScreen() && window.geometry() == before; }))
      << "at " << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << "x"
      << window.height();
  EXPECT_TRUE(screenSays("Full screen (F11)"));
}

TEST_F(UnderAWindowManager, FullScreenTheScreenAsksForAndTheWindowManagerTakesIsFollowed) {
  press(Qt::Key_F11);
  ASSERT_TRUE(processUntil([&] { return window.isFullScreen(); }));
  ASSERT_TRUE(screenSays("Exit full screen (Esc)"));
  // Qt reports the state it asked for at once; the window manager's taking it
  // away only means something once it has given it (on a busy machine that
  // comes later).
  ASSERT_TRUE(processUntil([&] { return window.geometry() == window.screen()->geometry(); }));

  askWindowManager(window, false);
  EXPECT_TRUE(processUntil([&] { return !window.isFullScreen(); }));
  EXPECT_TRUE(screenSays("Full screen (F11)"));
  press(Qt::Key_F11);
  EXPECT_TRUE(processUntil([&] { return window.isFullScreen(); })) << "F11 enters full screen again";
  EXPECT_TRUE(screenSays("Exit full screen (Esc)"));
}

}  // namespace
}  // namespace zentik
