// The whole program on a real X server (Xvfb): a simulated Hub on a
// pseudo-terminal, the window with the real engine and application module,
// what the window shows read through Qt's accessibility interface and from
// the screen, and the settings file on disk. The program itself is started
// too, for its lifetime: it keeps the Hub's serial and ends with status 0.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "app/protocol/hub_frame.h"
#include "core/protocol/target_zone.h"
#include "host/linux/host_window.h"
#include "platform/pseudo_terminal.h"
#include "tests/support/accessible_text.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_session.h"
#include "tests/support/qt_wait.h"

namespace zentik {
namespace {

using testing::announces;
using testing::findNamed;
using testing::processUntil;

const std::string hubSerial = "E2E00001";

int rawOf(TargetZone zone) {
  for (int raw = 0; raw < 25; ++raw) {
    if (TargetZone::fromRaw(raw).ring == zone.ring && TargetZone::fromRaw(raw).quarter == zone.quarter) return raw;
  }
  return -1;
}

QString storedSerial(const QString& settingsFile) {
  QFile file(settingsFile);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object().value("preferredHubSerial").toString();
}

class EndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop = new testing::DesktopSession(); }
  static void TearDownTestSuite() { delete desktop; }

  void SetUp() override {
    if (!desktop->ready()) GTEST_SKIP() << "Xvfb is not available";
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    ::setenv("XDG_DATA_HOME", config.filePath("data").toUtf8().constData(), 1);  // the session journals
  }

  QString settingsFile() const { return config.filePath("zentik-scoreboard/settings.json"); }

  static LaunchSettings settingsFor(const PseudoTerminal& hub) {
    return LaunchSettings{ZENTIK_BIN_DIR "/data/app_assets", ZENTIK_BIN_DIR "/data/app.so", "",
                          {"--hub-port", hub.slavePath() + "=" + hubSerial}};
  }

  static inline testing::DesktopSession* desktop = nullptr;
  QTemporaryDir config;
};

TEST_F(EndToEnd, AShotFromASimulatedHubReachesTheWindow) {
  PseudoTerminal hub;
  HostWindow window(settingsFor(hub));
  ASSERT_TRUE(window.open("Zentik Scoreboard", {10, 10}, {1200, 760}));
  ASSERT_TRUE(processUntil([&] { return window.isVisible(); }));

  // The Hub speaks until the window says the pad is there.
  EXPECT_TRUE(processUntil([&] {
    hub.write(encodeHubFrame(0, 0));
    return announces(&window, "Pad connected");
  }));
  EXPECT_TRUE(processUntil([&] { return storedSerial(settingsFile()) == QString::fromStdString(hubSerial); }))
      << "the Hub that answered is remembered";

  QAccessibleInterface* target = findNamed(&window, "Target");
  ASSERT_NE(target, nullptr);
  const QRect area = target->rect();  // on the screen
  auto shot = [&] { return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage(); };
  const QImage before = shot();

  hub.write(encodeHubFrame(1, rawOf({2, TargetQuarter::top})));
  EXPECT_TRUE(processUntil([&] { return announces(&window, "Score 2"); }));
  QTest::qWait(1500);  // the new-shot animation is over: the zone stays lit
  const QImage after = shot();

  // The upper quarter of the target changed, the lower one did not.
  auto changedAlong = [&](int direction) {
    int changed = 0;
    for (int step = 1; step < 40; ++step) {
      const int x = area.width() / 2, y = area.height() / 2 + direction * step * area.height() / 82;
      if (before.pixel(x, y) != after.pixel(x, y)) ++changed;
    }
    return changed;
  };
  EXPECT_GT(changedAlong(-1), 0) << "the lit zone, above the centre";
  EXPECT_EQ(changedAlong(+1), 0) << "nothing below the centre";

  hub.hangUp();
  EXPECT_TRUE(processUntil([&] { return announces(&window, "No Hub"); }));
}

TEST_F(EndToEnd, TheProgramKeepsTheHubsSerialAndEndsWithStatusZero) {
  PseudoTerminal hub;
  QProcess program;
  // Ends with the test even when the test does not get to end it.
  program.setChildProcessModifier([parent = ::getpid()] { testing::endWithParent(parent); });
  program.start(ZENTIK_BIN_DIR "/zentik_scoreboard",
                {"--hub-port", QString::fromStdString(hub.slavePath() + "=" + hubSerial)});
  ASSERT_TRUE(program.waitForStarted(5000));
  EXPECT_TRUE(processUntil(
      [&] {
        hub.write(encodeHubFrame(0, 0));
        return storedSerial(settingsFile()) == QString::fromStdString(hubSerial);
      },
      10000));
  program.terminate();  // as closing the window does
  ASSERT_TRUE(program.waitForFinished(10000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace zentik
