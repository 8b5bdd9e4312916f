// The desktop's appearance settings against a private session bus with a
// stand-in for the settings portal.

#include "platform/qt/desktop_settings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <string>
#include <vector>

#include "tests/support/virtual_scheduler.h"
#include "tests/support/fake_portal.h"
#include "tests/support/qt_wait.h"

namespace zentik {
namespace {

using testing::FakePortal;
using testing::processUntil;

// QCoreApplication keeps references to argc and argv, so both live at namespace scope and outlast
// it.
int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString interface = QStringLiteral("org.gnome.desktop.interface");

class DesktopSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A process may hold one application object. A suite derived from this fixture runs this
    // function again, so the check keeps the first object, which stays until the process ends.
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  }

  void SetUp() override {
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not available";
  }

  // The program's settings, asking `portal`.
  std::unique_ptr<DesktopSettings> askPortal(FakePortal& portal) {
    // The portal goes on the bus before the settings are made, so that their first reads find it.
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_TRUE(bus.serve(portal));
    return portalDesktopSettings(bus.app);
  }
  void change(const QString& nameSpace, const QString& key, const QVariant& value) {
    bus.change(nameSpace, key, value);
  }

  // Until every call the program made on the bus so far has been answered:
  // a call made after them is answered after them.
  void settleBus() {
    // The bus daemon answers GetId itself, so this works in tests that put no portal on the bus.
    auto ping = QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId");
    QDBusPendingCallWatcher watcher(bus.app.asyncCall(ping));
    ASSERT_TRUE(processUntil([&] { return watcher.isFinished(); }));
    // One more pass over the event queue, so that handlers still queued behind the ping's reply
    // run before the caller checks.
    QCoreApplication::processEvents();
  }

  testing::PortalBus bus;
};

TEST_F(DesktopSettingsTest, ReadsTheColourSchemeAndAnimationsAndFollowsTheirChanges) {
  FakePortal portal;
  // Keys are the namespace and the key with a space between. As the checks below show, 1 reads as
  // dark, and enable-animations is the inverse of reduceAnimations: false gives true.
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  portal.values["org.gnome.desktop.interface enable-animations"] = false;

  auto settings = askPortal(portal);
  std::vector<bool> dark, reduce;
  // Both listeners are in place before the loop is run for the answer, so the first values are
  // recorded as changes too.
  auto d = settings->onPrefersDarkChanged([&](bool v) { dark.push_back(v); });
  auto r = settings->onReduceAnimationsChanged([&](bool v) { reduce.push_back(v); });
  EXPECT_FALSE(settings->prefersDark()) << "the default holds until the portal answers";
  EXPECT_FALSE(settings->hasAnswered());
  ASSERT_TRUE(processUntil([&] { return settings->hasAnswered(); }));
  EXPECT_TRUE(settings->prefersDark());
  EXPECT_TRUE(settings->reduceAnimations());

  change(appearance, "color-scheme", QVariant::fromValue(uint(2)));  // prefer light
  change(interface, "enable-animations", true);
  ASSERT_TRUE(processUntil([&] { return !settings->prefersDark() && !settings->reduceAnimations(); }));

  // Another key, a value of the wrong type, the same value again: nothing.
  change(interface, "gtk-theme", "Adwaita-dark");
  change(appearance, "color-scheme", "dark");
  change(interface, "enable-animations", true);
  // "no preference" is light, like the default.
  change(appearance, "color-scheme", QVariant::fromValue(uint(0)));
  // Dark again as an end marker: signals arrive in the order sent, so once prefersDark is true the
  // four changes before it have been handled.
  change(appearance, "color-scheme", QVariant::fromValue(uint(1)));
  ASSERT_TRUE(processUntil([&] { return settings->prefersDark(); }));

  // The answer 1 gives true and the change to 2 gives false; "dark" and 0 add nothing, and the
  // last 1 gives true.
  EXPECT_EQ(dark, (std::vector<bool>{true, false, true}));
  // The answer false gives true and the change to true gives false; the repeated true adds
  // nothing.
  EXPECT_EQ(reduce, (std::vector<bool>{true, false}));

  d.cancel();
  change(appearance, "color-scheme", QVariant::fromValue(uint(2)));
  // The setting itself still follows the portal, so this wait proves that the signal arrived
  // before the listener's count is checked.
  ASSERT_TRUE(processUntil([&] { return !settings->prefersDark(); }));
  EXPECT_EQ(dark.size(), 3u) << "a cancelled listener hears nothing more";
}

TEST_F(DesktopSettingsTest, AsksAnOldPortalWithReadAndHasAnsweredOnlyThen) {
  FakePortal portal(false);
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  portal.values["org.gnome.desktop.interface enable-animations"] = false;

  auto settings = askPortal(portal);
  // The refusals of ReadOne alone are no answer: the values come with Read.
  ASSERT_TRUE(processUntil([&] { return settings->hasAnswered(); }));
  EXPECT_TRUE(settings->prefersDark());
  EXPECT_TRUE(settings->reduceAnimations());
}

TEST_F(DesktopSettingsTest, WithoutAPortalTheDefaultsAreTheAnswer) {
  auto settings = portalDesktopSettings(bus.app);
  std::vector<bool> heard;
  auto d = settings->onPrefersDarkChanged([&](bool v) { heard.push_back(v); });
  auto r = settings->onReduceAnimationsChanged([&](bool v) { heard.push_back(v); });
  // Both reads fail on a bus without the portal; their errors come back
  // when the bus gets to them, later on a loaded machine.
  EXPECT_TRUE(processUntil([&] { return settings->hasAnswered(); })) << "both reads failed";
  // hasAnswered may turn true before everything is delivered; settling gives a stray notification
  // time to land in heard.
  settleBus();
  EXPECT_FALSE(settings->prefersDark());
  EXPECT_FALSE(settings->reduceAnimations());
  EXPECT_TRUE(heard.empty());
}

TEST_F(DesktopSettingsTest, WithoutABusTheDefaultsAreTheAnswerAtOnce) {
  // A QDBusConnection made from a name that was never connected is a disconnected one, so no call
  // can be sent.
  auto settings = portalDesktopSettings(QDBusConnection(QStringLiteral("no such connection")));
  EXPECT_TRUE(settings->hasAnswered());
  EXPECT_FALSE(settings->prefersDark());
}

TEST_F(DesktopSettingsTest, AMissingValueLeavesItsDefault) {
  FakePortal portal;
  portal.values["org.gnome.desktop.interface enable-animations"] = false;

  auto settings = askPortal(portal);
  ASSERT_TRUE(processUntil([&] { return settings->hasAnswered(); }));
  // One read for each of the two settings, including the one the portal has no value for; that
  // failure still counts towards hasAnswered.
  EXPECT_EQ(portal.reads, 2);
  EXPECT_TRUE(settings->reduceAnimations());
  EXPECT_FALSE(settings->prefersDark());
}

TEST_F(DesktopSettingsTest, AChangeHeardBeforeTheAnswerIsNewerNews) {
  FakePortal portal;
  portal.held = true;
  // Light in the held answer against dark in the signal below: if the answer were applied last,
  // prefersDark would end up false.
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(2));

  auto settings = askPortal(portal);
  // Both reads must have reached the portal before the change is sent, or the answers would not be
  // the older news.
  ASSERT_TRUE(processUntil([&] { return portal.reads == 2; }));
  change(appearance, "color-scheme", QVariant::fromValue(uint(1)));
  ASSERT_TRUE(processUntil([&] { return settings->prefersDark(); }));
  portal.release();
  ASSERT_TRUE(processUntil([&] { return settings->hasAnswered(); }));
  EXPECT_TRUE(settings->prefersDark()) << "the older answer does not undo the change";
}

// Waiting for the first answer runs the event loop, bounded in the main
// thread's time; here virtual time, which the test lets pass from inside the
// wait, ten milliseconds a turn of the loop.
class FirstAnswerWaitTest : public DesktopSettingsTest {
 protected:
  // How much virtual time passed while it waited.
  Duration timeWaited(DesktopSettings& settings, Duration bound, bool& answered) {
    // Must exist before the wait starts: without it virtual time would stand still and the bound
    // would not be reached.
    testing::TimePassesWhileWaiting ticks(clock, std::chrono::milliseconds(10));
    const MonoTime start = clock.monoNow();
    answered = settings.waitForFirstAnswer(bound);
    return std::chrono::duration_cast<Duration>(clock.monoNow() - start);
  }

  // Declared before scope, which refers to it, and so destroyed after it. While scope lives, the
  // bound's timer is set on this clock.
  VirtualScheduler clock;
  Scheduler::Scope scope{clock};
};

TEST_F(FirstAnswerWaitTest, EndsWithTheAnswer) {
  FakePortal portal;
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  auto settings = askPortal(portal);
  // Nothing moves the clock in this test, so the hour cannot run out and true has to come from the
  // answer.
  EXPECT_TRUE(settings->waitForFirstAnswer(std::chrono::hours(1)));
  EXPECT_TRUE(settings->prefersDark());
  EXPECT_EQ(clock.activeTimerCount(), 0u) << "the bound's timer goes with the wait";
}

TEST_F(FirstAnswerWaitTest, EndsAtItsBoundWhenThePortalIsSlowAndTheAnswerStillCounts) {
  FakePortal portal;
  portal.held = true;
  portal.values["org.freedesktop.appearance color-scheme"] = QVariant::fromValue(uint(1));
  auto settings = askPortal(portal);
  // Starts as the opposite of the expected result, so that false must come from the call.
  bool answered = true;
  const Duration waited = timeWaited(*settings, std::chrono::milliseconds(150), answered);
  EXPECT_FALSE(answered);
  // Exact, because 150 ms is a whole number of steps: fifteen turns of 10 ms.
  EXPECT_EQ(waited, std::chrono::milliseconds(150));
  EXPECT_FALSE(settings->prefersDark());

  std::vector<bool> dark;
  auto d = settings->onPrefersDarkChanged([&](bool v) { dark.push_back(v); });
  portal.release();
  ASSERT_TRUE(processUntil([&] { return settings->hasAnswered(); }));
  // The default false was in force until now, so the held value 1 is heard as a single change to
  // true.
  EXPECT_EQ(dark, std::vector<bool>{true}) << "a late answer is a change";
}

TEST_F(FirstAnswerWaitTest, AfterTheAnswerDoesNotWaitAtAll) {
  auto settings = portalDesktopSettings(QDBusConnection(QStringLiteral("no such connection")));
  bool answered = false;
  // Zero means the loop did not turn even once, since one turn would already add 10 ms.
  EXPECT_EQ(timeWaited(*settings, std::chrono::milliseconds(150), answered), Duration::zero());
  EXPECT_TRUE(answered);
}

}  // namespace
}  // namespace zentik
