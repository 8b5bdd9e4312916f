// The program's first frame on a dark desktop: the real window, engine and
// module (data/app.so from this build), with the desktop's settings portal
// played on a private session bus, on Qt's offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/linux/host_window.h"
#include "tests/support/fake_portal.h"
#include "tests/support/qt_wait.h"

namespace zentik {
namespace {

using testing::processUntil;

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

const QColor darkBackground(0x0B, 0x0F, 0x12);

// The window colour of the first paint of the window's content (the
// module's view), wherever it is painted.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget& window) : _window(window) {}
  std::optional<QColor> background;

  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && !background && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->parentWidget() == &_window) background = widget->palette().color(QPalette::Window);
    }
    return false;
  }

 private:
  QWidget& _window;
};

class FirstFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!bus->available()) GTEST_SKIP() << "dbus-daemon is not available";
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
  }

  // The program's session bus is the private one, with the portal on it.
  static void SetUpTestSuite() {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!QApplication::instance()) new QApplication(argc, argv);
    bus = new testing::PortalBus();
    if (!bus->available()) return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus->address().c_str(), 1);
    portal = new testing::FakePortal();
    portal->values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));  // dark
    if (!bus->serve(*portal)) ADD_FAILURE() << "the portal could not be served";
  }
  static void TearDownTestSuite() {
    delete bus;
    delete portal;
  }

  static inline testing::PortalBus* bus = nullptr;
  static inline testing::FakePortal* portal = nullptr;
  QTemporaryDir config;
};

TEST_F(FirstFrameTest, OnADarkDesktopTheWindowOpensDark) {
  HostWindow window(LaunchSettings{ZENTIK_BIN_DIR "/data/app_assets", ZENTIK_BIN_DIR "/data/app.so", "", {}});
  FirstPaint first(window);
  qApp->installEventFilter(&first);
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  // The window is shown once its content has painted a frame.
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));
  ASSERT_TRUE(first.background);
  qApp->removeEventFilter(&first);
  EXPECT_EQ(*first.background, darkBackground);
  const QImage shown = window.grab().toImage();
  EXPECT_EQ(shown.pixelColor(shown.width() - 5, shown.height() - 5), darkBackground);
}

}  // namespace
}  // namespace zentik
