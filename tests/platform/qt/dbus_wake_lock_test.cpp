// The Linux wake lock against a private D-Bus session bus with a stand-in
// for the desktop's screen-saver service.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/qt/qt_scheduler.h"
#include "platform/system/wake_lock.h"
#include "tests/support/qt_wait.h"
#include "tests/support/private_session_bus.h"

namespace zentik {
namespace {

using testing::processUntil;

using testing::PrivateSessionBus;

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

// org.freedesktop.ScreenSaver as a desktop offers it: Inhibit hands out a
// cookie, UnInhibit takes it back.
class FakeScreenSaver : public QDBusVirtualObject {
 public:
  std::vector<std::string> calls;

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "Inhibit") {
      calls.push_back("Inhibit " + message.arguments().value(0).toString().toStdString());
      connection.send(message.createReply(QVariant::fromValue(uint(42))));
      return true;
    }
    if (message.member() == "UnInhibit") {
      calls.push_back("UnInhibit " + std::to_string(message.arguments().value(0).toUInt()));
      connection.send(message.createReply());
      return true;
    }
    return false;
  }
};

TEST(DBusWakeLock, InhibitsTheScreenSaverWhileHeldAndHandsTheCookieBack) {
  PrivateSessionBus bus;
  if (bus.address().empty()) GTEST_SKIP() << "dbus-daemon is not available";
  // Before Qt first touches the session bus, which it then keeps.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

  QCoreApplication app(argc, argv);
  QtScheduler scheduler;
  Scheduler::Scope scope(scheduler);

  FakeScreenSaver saver;
  auto desktop = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "desktop");
  ASSERT_TRUE(desktop.isConnected());
  ASSERT_TRUE(desktop.registerVirtualObject("/org/freedesktop/ScreenSaver", &saver));
  ASSERT_TRUE(desktop.registerService("org.freedesktop.ScreenSaver"));

  auto lock = systemWakeLock();
  lock->toggle(true);
  lock->toggle(true);  // already held: asks nothing more
  ASSERT_TRUE(processUntil([&] { return !saver.calls.empty(); }));
  lock->toggle(false);
  ASSERT_TRUE(processUntil([&] { return saver.calls.size() >= 2; }));
  EXPECT_EQ(saver.calls, (std::vector<std::string>{"Inhibit Zentik Scoreboard", "UnInhibit 42"}));

  // Released before the answer to the hold arrived: the cookie still goes back.
  saver.calls.clear();
  lock->toggle(true);
  lock->toggle(false);
  EXPECT_TRUE(processUntil([&] { return saver.calls.size() >= 2; })) << ::testing::PrintToString(saver.calls);
  EXPECT_EQ(saver.calls, (std::vector<std::string>{"Inhibit Zentik Scoreboard", "UnInhibit 42"}));

  desktop.unregisterObject("/org/freedesktop/ScreenSaver");
  QDBusConnection::disconnectFromBus("desktop");
}

}  // namespace
}  // namespace zentik
