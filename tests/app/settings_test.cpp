/*
 * Checks how settings are read from a preferences store, changed through the notifier and carried
 * into the next run. The fixture puts a store into a ProviderContainer by overriding
 * preferencesProvider; the tests then read settingsProvider or call setters on its notifier, and
 * compare the record, the notifications and the writes the store noted. An in-memory store serves
 * within one run, a real file for the test that spans two. The override has to be in place before
 * settingsProvider is read, as one test shows by leaving it out.
 */
#include "app/service/settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <concepts>
#include <functional>

#include "platform/qt/file_preferences_store.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::MemoryPreferencesStore;
using Stored = std::map<std::string, MemoryPreferencesStore::Value>;
using Write = std::pair<std::string, MemoryPreferencesStore::Value>;

// Every replacement of the record must reach watchers, even an equal one.
static_assert(!std::equality_comparable<Settings>);

class SettingsTest : public testing::VirtualTimeTest {
 protected:
  // A container as the program builds it: the store opened beforehand.
  std::unique_ptr<ProviderContainer> containerWith(std::shared_ptr<PreferencesStore> store) {
    return std::make_unique<ProviderContainer>(std::vector<Override>{preferencesProvider.overrideWithValue(store)});
  }
  // Values passed here count as stored by an earlier run: they are there to be read but do not
  // appear in writes(), which the hub serial test relies on when it expects that list to be empty.
  std::shared_ptr<MemoryPreferencesStore> memoryStore(Stored values = {}) {
    return std::make_shared<MemoryPreferencesStore>(settingsKeys(), std::move(values));
  }
};

// The checks are EXPECT, not ASSERT, so one wrong field does not hide the others. In the table
// test the failing row is named by the caller's SCOPED_TRACE, since the reported line lies in
// here.
void expectSettings(const Settings& s, ScoreView view, ThemeMode mode, bool soundOn,
                    std::optional<std::string> serial) {
  EXPECT_EQ(s.view, view);
  EXPECT_EQ(s.themeMode, mode);
  EXPECT_EQ(s.soundOn, soundOn);
  EXPECT_EQ(s.preferredHubSerial, serial);
}

TEST_F(SettingsTest, StoredValuesAreReadExactlyAndAnythingElseGivesTheDefault) {
  struct Case {
    const char* what;
    Stored stored;
    ScoreView view;
    ThemeMode mode;
    bool soundOn;
    std::optional<std::string> serial;
  };
  const auto target = ScoreView::target, score = ScoreView::score;
  const auto system = ThemeMode::system, light = ThemeMode::light, dark = ThemeMode::dark;
  // A value counts only if its type and its exact spelling fit: "DARK" and the text "false" both
  // give the default. The serial is free text, so an empty one is kept as a value and differs from
  // std::nullopt, which means that none is stored.
  const std::vector<Case> cases{
      {"empty store", {}, target, system, true, std::nullopt},
      {"all four", {{"view", "score"}, {"theme", "light"}, {"sound", false}, {"preferredHubSerial", "ZH-0042"}},
       score, light, false, "ZH-0042"},
      {"names compared with case", {{"view", "Score"}, {"theme", "DARK"}}, target, system, true, std::nullopt},
      {"dark", {{"theme", "dark"}}, target, dark, true, std::nullopt},
      {"unknown names", {{"view", "scores"}, {"theme", ""}}, target, system, true, std::nullopt},
      {"wrong types", {{"view", true}, {"sound", "false"}, {"preferredHubSerial", false}},
       target, system, true, std::nullopt},
      {"empty serial is a serial", {{"preferredHubSerial", ""}}, target, system, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto container = containerWith(memoryStore(c.stored));
    expectSettings(container->read(settingsProvider), c.view, c.mode, c.soundOn, c.serial);
  }
}

TEST_F(SettingsTest, EachSetterWritesItsKeyOnceAndNotifiesOnceAndAnUnchangedValueDoesNothing) {
  struct Case {
    const char* what;
    std::function<void(SettingsNotifier&)> set;
    Write written;
    // Tells whether the record carries the new value; it is asked both during the notification and
    // after the run of calls.
    std::function<bool(const Settings&)> applied;
  };
  const std::vector<Case> cases{
      {"view", [](auto& n) { n.setView(ScoreView::score); }, {"view", "score"},
       [](const Settings& s) { return s.view == ScoreView::score; }},
      {"theme", [](auto& n) { n.setThemeMode(ThemeMode::dark); }, {"theme", "dark"},
       [](const Settings& s) { return s.themeMode == ThemeMode::dark; }},
      {"sound", [](auto& n) { n.setSoundOn(false); }, {"sound", false},
       [](const Settings& s) { return !s.soundOn; }},
      {"serial", [](auto& n) { n.setPreferredHubSerial("ZH-7"); }, {"preferredHubSerial", "ZH-7"},
       [](const Settings& s) { return s.preferredHubSerial == "ZH-7"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = memoryStore();
    auto container = containerWith(store);
    int notified = 0;
    container->listen(settingsProvider, [&](const Settings&, const Settings& next) {
      ++notified;
      // The record handed to a listener must already hold the change, so a notification sent ahead
      // of the update would fail here.
      EXPECT_TRUE(c.applied(next));
    });
    auto notifier = container->readNotifier(settingsProvider);

    c.set(*notifier);
    // The same value again must add nothing: after setView(ScoreView::score) twice, the counts
    // below are still one write and one notification.
    c.set(*notifier);
    clock.flush();

    EXPECT_EQ(notified, 1);
    EXPECT_EQ(store->writes(), std::vector<Write>{c.written});
    EXPECT_TRUE(c.applied(container->read(settingsProvider)));
  }
}

TEST_F(SettingsTest, SettersGivenTheDefaultsOfAnEmptyStoreDoNothing) {
  auto store = memoryStore();
  auto container = containerWith(store);
  int notified = 0;
  container->listen(settingsProvider, [&](const Settings&, const Settings&) { ++notified; });
  auto notifier = container->readNotifier(settingsProvider);
  // Nothing is stored, yet the setters compare with the values in effect. Giving a default
  // explicitly therefore leaves the key out of the store instead of pinning it.
  notifier->setView(ScoreView::target);
  notifier->setThemeMode(ThemeMode::system);
  notifier->setSoundOn(true);
  clock.flush();
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(store->writes().empty());
}

TEST_F(SettingsTest, StoredHubSerialIsNeitherWrittenNorNotifiedAgainButANewOneIs) {
  auto store = memoryStore({{"preferredHubSerial", "ZH-0042"}});
  auto container = containerWith(store);
  int notified = 0;
  container->listen(settingsProvider, [&](const Settings&, const Settings&) { ++notified; });
  auto notifier = container->readNotifier(settingsProvider);

  notifier->setPreferredHubSerial("ZH-0042");
  // There is no clock.flush() in this test, so the notification and the noted write have to be
  // there by the time the setter returns.
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(store->writes().empty());

  notifier->setPreferredHubSerial("ZH-0043");
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(store->writes(), std::vector<Write>({{"preferredHubSerial", "ZH-0043"}}));
}

TEST_F(SettingsTest, WhatTheSettersWroteIsWhatTheNextRunReads) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The subfolder does not exist in the new temporary directory, so the settings can only survive
  // if it is created on the way to the file.
  const QString path = dir.filePath("zentik-scoreboard/settings.json");
  {
    // The order of these declarations matters: locals are destroyed in reverse, so the notifier
    // and the container let go of the store before its last reference here ends.
    auto store = FilePreferencesStore::open(path, settingsKeys());
    auto container = containerWith(store);
    auto notifier = container->readNotifier(settingsProvider);
    notifier->setView(ScoreView::score);
    notifier->setThemeMode(ThemeMode::light);
    // Two different values for one key in a row. The next run must find the later one, dark, so
    // the writes may not overtake each other.
    notifier->setThemeMode(ThemeMode::dark);
    notifier->setSoundOn(false);
    notifier->setPreferredHubSerial("ZH-0042");
    clock.flush();
  }  // the run ends: container, then store (which finishes its writes)
  // Opening the path again gives a store that knows only what reached the file, as a new start of
  // the program would.
  auto store = FilePreferencesStore::open(path, settingsKeys());
  auto container = containerWith(store);
  expectSettings(container->read(settingsProvider), ScoreView::score, ThemeMode::dark, false, "ZH-0042");
}

// The top bar and the shortcuts hold the notifier's operations; one may
// fire after the root scope has gone (the window closing).
TEST_F(SettingsTest, SettersCalledAfterTheScopeIsGoneDoNothing) {
  // The store is held outside the inner block so that its writes can still be examined once the
  // container is gone.
  auto store = memoryStore();
  std::shared_ptr<SettingsNotifier> notifier;
  {
    auto container = containerWith(store);
    // Sharing ownership keeps the notifier object alive past its container; what ends with the
    // container is its mounted state.
    notifier = container->readNotifier(settingsProvider);
  }
  // Without this precondition the calls below would exercise the ordinary path and prove nothing
  // about a closed scope.
  ASSERT_FALSE(notifier->mounted());
  EXPECT_NO_THROW(notifier->setView(ScoreView::score));
  EXPECT_NO_THROW(notifier->setThemeMode(ThemeMode::dark));
  EXPECT_NO_THROW(notifier->setSoundOn(false));
  EXPECT_NO_THROW(notifier->setPreferredHubSerial("ZH-0042"));
  clock.flush();
  // The state can still be read after unmounting, and it shows the defaults because none of the
  // four calls changed it.
  expectSettings(notifier->state(), ScoreView::target, ThemeMode::system, true, std::nullopt);
  EXPECT_TRUE(store->writes().empty());
}

TEST_F(SettingsTest, UsingThePreferencesProviderWithoutTheStoreOpenedInMainFails) {
  ProviderContainer container;
  // The second use reaches the missing store indirectly, through settingsProvider, and must
  // surface the same StateError with the same text rather than one wrapped on the way.
  for (const auto& use : std::vector<std::function<void()>>{
           [&] { container.read(preferencesProvider); },
           [&] { container.read(settingsProvider); },
       }) {
    try {
      use();
      ADD_FAILURE() << "no error";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), "preferencesProvider is overridden in main");
    }
  }
}

TEST(SettingsText, EnumerationsPrintAsTypeAndName) {
  EXPECT_EQ(toString(ScoreView::score), "ScoreView.score");
  EXPECT_EQ(toString(ScoreView::target), "ScoreView.target");
  EXPECT_EQ(toString(ThemeMode::system), "ThemeMode.system");
  EXPECT_EQ(toString(ThemeMode::dark), "ThemeMode.dark");
}

TEST(SettingsRecord, CopyWithChangesOnlyTheNamedFields) {
  // A designated initializer names the fields to change; those left out keep the value of the
  // record that copyWith is called on.
  const Settings base = Settings{}.copyWith({.preferredHubSerial = "ZH-1"});
  const Settings quiet = base.copyWith({.soundOn = false});
  EXPECT_FALSE(quiet.soundOn);
  EXPECT_EQ(quiet.preferredHubSerial, "ZH-1");  // kept: omitted is not "none"
  EXPECT_EQ(quiet.view, ScoreView::target);
  EXPECT_EQ(quiet.themeMode, ThemeMode::system);
  EXPECT_TRUE(base.soundOn);  // the original is unchanged
}

}  // namespace
}  // namespace zentik
