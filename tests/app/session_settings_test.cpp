// The session's three settings: how they read, how they are written, and
// that a settings file from before them still loads.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/service/settings.h"
#include "platform/qt/file_preferences_store.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::MemoryPreferencesStore;
using Stored = std::map<std::string, MemoryPreferencesStore::Value>;
using Write = std::pair<std::string, MemoryPreferencesStore::Value>;

// The virtual clock comes from VirtualTimeTest, so work that a setter leaves pending runs when a
// test calls clock.flush().
class SessionSettings : public testing::VirtualTimeTest {
 protected:
  // The store goes in by overriding preferencesProvider, and the tests then work through
  // settingsProvider alone, so the same helper serves the in-memory store and the file store.
  std::unique_ptr<ProviderContainer> containerWith(std::shared_ptr<PreferencesStore> store) {
    return std::make_unique<ProviderContainer>(std::vector<Override>{preferencesProvider.overrideWithValue(store)});
  }
};

TEST_F(SessionSettings, StoredValuesAreReadExactlyAndAnythingElseGivesTheDefault) {
  // The first row gives the defaults: 10, false and off. The series size is stored as text and has
  // to match exactly: "5" and "20" are taken, while "7" and "05" fall back to 10, although "05"
  // would parse as the number 5.
  const struct {
    const char* what;
    Stored stored;
    int seriesSize;
    bool panelOpen;
    ZoneMap zoneMap;
  } cases[] = {
      {"nothing stored", {}, 10, false, ZoneMap::off},
      {"all three", {{"seriesSize", "20"}, {"sessionPanel", true}, {"zoneMap", "session"}}, 20, true, ZoneMap::session},
      {"five, series", {{"seriesSize", "5"}, {"zoneMap", "series"}}, 5, false, ZoneMap::series},
      {"sizes not offered", {{"seriesSize", "7"}}, 10, false, ZoneMap::off},
      {"a size written otherwise", {{"seriesSize", "05"}, {"zoneMap", "Series"}}, 10, false, ZoneMap::off},
      {"wrong types", {{"seriesSize", true}, {"sessionPanel", "true"}, {"zoneMap", false}}, 10, false, ZoneMap::off},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store and container for each row keep one row's settings from reaching the next.
    auto container = containerWith(std::make_shared<MemoryPreferencesStore>(settingsKeys(), c.stored));
    const Settings s = container->read(settingsProvider);
    EXPECT_EQ(s.seriesSize, c.seriesSize);
    EXPECT_EQ(s.sessionPanelOpen, c.panelOpen);
    EXPECT_EQ(s.zoneMap, c.zoneMap);
  }
}

TEST_F(SessionSettings, EachSetterWritesItsKeyOnceAndASizeNotOfferedIsIgnored) {
  const struct {
    const char* what;
    std::function<void(SettingsNotifier&)> set;
    // Empty when the setter should do nothing, which also decides below whether a notification is
    // expected.
    std::vector<Write> written;
  } cases[] = {
      {"series size", [](auto& n) { n.setSeriesSize(20); }, {{"seriesSize", "20"}}},
      {"series size not offered", [](auto& n) { n.setSeriesSize(15); }, {}},
      {"series size unchanged", [](auto& n) { n.setSeriesSize(10); }, {}},
      {"panel", [](auto& n) { n.setSessionPanelOpen(true); }, {{"sessionPanel", true}}},
      {"zone map", [](auto& n) { n.setZoneMap(ZoneMap::series); }, {{"zoneMap", "series"}}},
      {"zone map unchanged", [](auto& n) { n.setZoneMap(ZoneMap::off); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = std::make_shared<MemoryPreferencesStore>(settingsKeys());
    auto container = containerWith(store);
    int notified = 0;
    container->listen(settingsProvider, [&](const Settings&, const Settings&) { ++notified; });
    auto notifier = container->readNotifier(settingsProvider);
    c.set(*notifier);
    // The repeated call finds its value already current, so setSeriesSize(20) still gives one
    // write of "20" and one notification, not two.
    c.set(*notifier);
    clock.flush();
    EXPECT_EQ(store->writes(), c.written);
    EXPECT_EQ(notified, c.written.empty() ? 0 : 1);
  }
}

TEST_F(SessionSettings, ASettingsFileFromBeforeTheSessionLoadsAndKeepsItsValues) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  {
    // Leaving this block closes the file, which puts the text on disk before the store opens the
    // same path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"view": "score", "theme": "dark", "sound": false, "preferredHubSerial": "ZH-1"})");
  }
  {
    // The test keeps no reference of its own to the store, so the end of this block can release it
    // together with the container.
    auto container = containerWith(FilePreferencesStore::open(path, settingsKeys()));
    const Settings s = container->read(settingsProvider);
    EXPECT_EQ(s.view, ScoreView::score);
    EXPECT_EQ(s.themeMode, ThemeMode::dark);
    EXPECT_FALSE(s.soundOn);
    EXPECT_EQ(s.preferredHubSerial, "ZH-1");
    EXPECT_EQ(s.seriesSize, 10);
    EXPECT_FALSE(s.sessionPanelOpen);
    EXPECT_EQ(s.zoneMap, ZoneMap::off);
    container->readNotifier(settingsProvider)->setSeriesSize(5);
    container->readNotifier(settingsProvider)->setZoneMap(ZoneMap::session);
    clock.flush();
  }  // the store finishes its writes as it goes
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Comparing parsed objects ignores key order and spacing. The four older keys must survive the
  // two writes, the size is stored as the text "5", and sessionPanel is absent because a default
  // that was merely read is not written.
  EXPECT_EQ(QJsonDocument::fromJson(f.readAll()).object(),
            QJsonObject({{"view", "score"}, {"theme", "dark"}, {"sound", false}, {"preferredHubSerial", "ZH-1"},
                         {"seriesSize", "5"}, {"zoneMap", "session"}}));
}

TEST(SessionSettingsText, TheZoneMapPrintsAsTypeAndNameAndTheRecordShowsTheNewFields) {
  EXPECT_EQ(toString(ZoneMap::series), "ZoneMap.series");
  // A hub serial without a value prints as null, and the enumerations stand without a field name
  // because their own text already carries the type.
  EXPECT_EQ(toString(Settings{}),
            "Settings(ScoreView.target, ThemeMode.system, soundOn: true, preferredHubSerial: null, seriesSize: 10, "
            "sessionPanelOpen: false, ZoneMap.off)");
}

}  // namespace
}  // namespace zentik
