// The desktop's appearance settings against a private session bus with a
// stand-in for the settings portal.

#include "platform/qt/desktop_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QMap>
#include <string>
#include <vector>

#include "tests/support/qt_wait.h"
#include "tests/support/private_session_bus.h"

namespace zentik {
namespace {

using testing::processUntil;

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// org.freedesktop.portal.Settings as a desktop offers it. An old portal knows
// only Read, which wraps the value in one more variant.
class FakePortal : public QDBusVirtualObject {
 public:
  explicit FakePortal(bool hasReadOne) : _hasReadOne(hasReadOne) {}
  QMap<QString, QVariant> values;  // "namespace key"
  int reads = 0;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const bool readOne = message.member() == "ReadOne";
    if (!readOne && message.member() != "Read") return false;
    if (readOne && !_hasReadOne) {
      connection.send(message.createErrorReply(QDBusError::UnknownMethod, "No such method"));
      return true;
    }
    ++reads;
    const auto args = message.arguments();
    const QString id = args.value(0).toString() + ' ' + args.value(1).toString();
    if (!values.contains(id)) {
      connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found"));
      return true;
    }
    QVariant value = QVariant::fromValue(QDBusVariant(values.value(id)));
    if (!readOne) value = QVariant::fromValue(QDBusVariant(value));
    connection.send(message.createReply(value));
    return true;
  }

 private:
  bool _hasReadOne;
};

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

class DesktopSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    bus = new testing::PrivateSessionBus();
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }
  static void TearDownTestSuite() { delete bus; }

  void SetUp() override {
    if (bus->address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
    desktopBus = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "desktop");
    appBus = QDBusConnection::connectToBus(QString::fromStdString(bus->address()), "app");
    ASSERT_TRUE(desktopBus.isConnected());
    ASSERT_TRUE(appBus.isConnected());
  }
  void TearDown() override {
    if (bus->address().empty()) return;
    desktopBus.unregisterService("org.freedesktop.portal.Desktop");
    desktopBus.unregisterObject(portalPath);
    QDBusConnection::disconnectFromBus("desktop");
    QDBusConnection::disconnectFromBus("app");
  }

  void serve(FakePortal& portal) {
    ASSERT_TRUE(desktopBus.registerVirtualObject(portalPath, &portal));
    ASSERT_TRUE(desktopBus.registerService("org.freedesktop.portal.Desktop"));
  }

  void change(const QString& nameSpace, const QString& key, const QVariant& value) {
    auto signal = QDBusMessage::createSignal(portalPath, settingsInterface, "SettingChanged");
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    desktopBus.send(signal);
  }

  static inline testing::PrivateSessionBus* bus = nullptr;
  QDBusConnection desktopBus{QString()};
  QDBusConnection appBus{QString()};
};

TEST_F(DesktopSettingsTest, ReadsTheColourSchemeAndAnimationsAndFollowsTheirChanges) {
  FakePortal portal(true);
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  portal.values["org.gnome.desktop.interface enable-animations"] = false;
  serve(portal);

  DesktopSettings settings(appBus);
  std::vector<bool> dark, reduce;
  auto d = settings.onPrefersDarkChanged([&](bool v) { dark.push_back(v); });
  auto r = settings.onReduceAnimationsChanged([&](bool v) { reduce.push_back(v); });
  EXPECT_FALSE(settings.prefersDark()) << "the default holds until the portal answers";
  ASSERT_TRUE(processUntil([&] { return settings.prefersDark() && settings.reduceAnimations(); }));

  change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));  // prefer light
  change("org.gnome.desktop.interface", "enable-animations", true);
  ASSERT_TRUE(processUntil([&] { return !settings.prefersDark() && !settings.reduceAnimations(); }));

  // Another key, a value of the wrong type, the same value again: nothing.
  change("org.gnome.desktop.interface", "gtk-theme", "Adwaita-dark");
  change("org.freedesktop.appearance", "color-scheme", "dark");
  change("org.gnome.desktop.interface", "enable-animations", true);
  // "no preference" is light, like the default.
  change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(0)));
  change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(1)));
  ASSERT_TRUE(processUntil([&] { return settings.prefersDark(); }));

  EXPECT_EQ(dark, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(reduce, (std::vector<bool>{true, false}));

  d.cancel();
  change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(uint(2)));
  ASSERT_TRUE(processUntil([&] { return !settings.prefersDark(); }));
  EXPECT_EQ(dark.size(), 3u) << "a cancelled listener hears nothing more";
}

TEST_F(DesktopSettingsTest, AsksAnOldPortalWithRead) {
  FakePortal portal(false);
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  portal.values["org.gnome.desktop.interface enable-animations"] = false;
  serve(portal);

  DesktopSettings settings(appBus);
  EXPECT_TRUE(processUntil([&] { return settings.prefersDark() && settings.reduceAnimations(); }));
}

TEST_F(DesktopSettingsTest, WithoutAPortalTheDefaultsHold) {
  DesktopSettings settings(appBus);
  std::vector<bool> heard;
  auto d = settings.onPrefersDarkChanged([&](bool v) { heard.push_back(v); });
  auto r = settings.onReduceAnimationsChanged([&](bool v) { heard.push_back(v); });
  // Both reads fail at once; a call made after them is answered after them.
  auto ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "GetId");
  QDBusPendingCallWatcher watcher(appBus.asyncCall(ping));
  ASSERT_TRUE(processUntil([&] { return watcher.isFinished(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(settings.prefersDark());
  EXPECT_FALSE(settings.reduceAnimations());
  EXPECT_TRUE(heard.empty());
}

TEST_F(DesktopSettingsTest, AMissingValueLeavesItsDefault) {
  FakePortal portal(true);
  portal.values["org.gnome.desktop.interface enable-animations"] = false;
  serve(portal);

  DesktopSettings settings(appBus);
  ASSERT_TRUE(processUntil([&] { return settings.reduceAnimations(); }));
  ASSERT_TRUE(processUntil([&] { return portal.reads == 2; }));
  EXPECT_FALSE(settings.prefersDark());
}

}  // namespace
}  // namespace zentik
