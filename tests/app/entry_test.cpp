/*
 * Starts the module the way the program does, on a virtual clock, and checks what the start sets
 * up: the licence entries, the settings store and the wake lock tied to the Hub's presence. The
 * licence registry and the data folder variable belong to the whole process, so the fixture clears
 * both around each test. Licence texts come from a temporary folder that a test fills after the
 * start, which shows when they are read. The wake lock test builds its own container over fakes
 * instead, and drives the scoreboard's phases by moving the clock and pushing a frame.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/entry.h"
#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "core/brand/licenses.h"
#include "tests/support/asset_folder.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using testing::TempAssetFolder;

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// Keeps the whole history of calls instead of the latest value, so a second toggle(true) would
// show up as {true, true}.
struct RecordingWakeLock : WakeLock {
  std::vector<bool> calls;
  Future<void> toggle(bool enable) override {
    calls.push_back(enable);
    return Future<void>::done();
  }
};

struct SilentSound : ShotSoundPlatform {
  Future<void> prepare() override { return Future<void>::done(); }
  Future<void> playCentre() override { return Future<void>::done(); }
};

class Entry : public testing::VirtualTimeTest {
 protected:
  // Starting the module adds to the registry, so entries left by an earlier test would be counted
  // among this one's. The final 1 makes setenv replace a value already in the environment.
  void SetUp() override {
    LicenseRegistry::instance().reset();
    setenv("ZENTIK_DATA_DIR", assets.path().c_str(), 1);
  }
  // The folder goes away with the fixture, so the variable must not keep pointing at it.
  void TearDown() override {
    unsetenv("ZENTIK_DATA_DIR");
    LicenseRegistry::instance().reset();
  }
  TempAssetFolder assets;
};

TEST_F(Entry, LicencesAreCollectedInOrderAndReadOnlyWhenCollected) {
  auto root = startModule(std::make_shared<testing::MemoryPreferencesStore>(settingsKeys()));
  // Written after start-up: had anything been read at registration, it
  // would have failed.
  assets.write("packages/zentik_core/assets/fonts/LICENSE.txt", text("Inter licence\nline two\n"));
  assets.write("packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt", text("Saira core\n"));
  assets.write("assets/fonts/SairaCondensed-OFL.txt", text("Saira app\n"));
  assets.write("assets/icons/material/LICENSE.txt", text("Apache icons\n"));

  const auto all = LicenseRegistry::instance().collectAll();
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].packages, (std::vector<std::string>{"Inter (font)"}));
  // Each line becomes a paragraph, and the newline that ends the text adds no empty one.
  EXPECT_EQ(all[0].paragraphs, (std::vector<std::string>{"Inter licence", "line two"}));
  EXPECT_EQ(all[1].packages, (std::vector<std::string>{"Saira Condensed (font)"}));
  EXPECT_EQ(all[1].paragraphs, (std::vector<std::string>{"Saira core"}));
  EXPECT_EQ(all[2].packages, (std::vector<std::string>{"Saira Condensed (font)"}));
  EXPECT_EQ(all[2].paragraphs, (std::vector<std::string>{"Saira app"}));
  EXPECT_EQ(all[3].packages, (std::vector<std::string>{"Material Icons (icons)"}));
  EXPECT_EQ(all[3].paragraphs, (std::vector<std::string>{"Apache icons"}));

  // Collection stops when the page stops listening, within each collector
  // and between them.
  for (int wanted : {1, 3}) {
    int seen = 0;
    // The callback's result says whether to go on. With wanted at 3 it returns true for 1 and 2
    // and false at 3, so a fourth call would leave seen at 4.
    LicenseRegistry::instance().collect([&](const LicenseEntry&) { return ++seen < wanted; });
    EXPECT_EQ(seen, wanted);
  }
}

TEST_F(Entry, ALicenceTextIsReadOnlyWhenItsEntryIsDue) {
  auto root = startModule(std::make_shared<testing::MemoryPreferencesStore>(settingsKeys()));
  // Only the fonts' texts are there: the page gets them, and what it asks
  // for beyond them fails on the missing icons' text, naming it.
  assets.write("packages/zentik_core/assets/fonts/LICENSE.txt", text("Inter\n"));
  assets.write("packages/zentik_core/assets/fonts/SairaCondensed-OFL.txt", text("Saira core\n"));
  assets.write("assets/fonts/SairaCondensed-OFL.txt", text("Saira app\n"));

  std::vector<std::string> got;
  // Makes a callback that notes each entry's first package and asks for more until got holds
  // wanted names. wanted is captured by value because the callback is used after this call has
  // returned.
  const auto upTo = [&](std::size_t wanted) {
    return [&got, wanted](const LicenseEntry& e) {
      got.push_back(e.packages.at(0));
      return got.size() < wanted;
    };
  };
  // The third entry makes 3 < 3 false, so collecting ends before the absent icons' text is needed
  // and nothing is thrown.
  LicenseRegistry::instance().collect(upTo(3));
  EXPECT_EQ(got, (std::vector<std::string>{"Inter (font)", "Saira Condensed (font)", "Saira Condensed (font)"}));

  // The callback compares got.size() with its limit, so names left from the first run would end
  // the second one too early.
  got.clear();
  try {
    LicenseRegistry::instance().collect(upTo(4));
    ADD_FAILURE() << "the missing icons' licence went unnoticed";
  } catch (const AssetError& e) {
    EXPECT_EQ(e.name(), "assets/icons/material/LICENSE.txt");
  }
  // The three entries delivered before the exception stay delivered.
  EXPECT_EQ(got.size(), 3u);
}

TEST_F(Entry, TheRootScopeHoldsTheStoreOpenedWithTheFourKeys) {
  QTemporaryDir dir;
  const QString path = dir.filePath("settings.json");
  {
    // This scope ends before the path is opened again, so the values checked below must come from
    // the file and not from a store still in memory.
    auto root = startModule(path);
    auto store = root->read(preferencesProvider);
    EXPECT_EQ(store->allowedKeys(), settingsKeys());
    // One value is changed through the notifier and the other directly in the store. Only the
    // second write's future is waited for, yet the reopened file has to hold both.
    root->readNotifier(settingsProvider)->setView(ScoreView::score);
    auto written = store->setBool("sound", false);
    clock.pumpUntil([&] { return written.isCompleted(); });
  }
  auto root = startModule(path);
  EXPECT_EQ(root->read(settingsProvider).view, ScoreView::score);
  EXPECT_FALSE(root->read(settingsProvider).soundOn);
}

TEST_F(Entry, TheWakeLockIsHeldWhileAHubIsPresentAndUntouchedOtherwise) {
  auto discovery = std::make_shared<testing::FakeDiscovery>();
  auto transports = std::make_shared<testing::FakeTransportFactory>();
  auto root = std::make_unique<ProviderContainer>(std::vector<Override>{
      preferencesProvider.overrideWithValue(std::make_shared<testing::MemoryPreferencesStore>(settingsKeys())),
      discoverPortsProvider.overrideWithValue(testing::discoverWith(discovery)),
      createTransportProvider.overrideWithValue(testing::createWith(transports)),
      shotSoundProvider.overrideWithValue(std::make_shared<SilentSound>()),
  });
  auto lock = std::make_shared<RecordingWakeLock>();
  auto sub = keepAwakeWhileHubPresent(*root, lock);
  clock.flush();
  EXPECT_TRUE(lock->calls.empty()) << "the initial state does not touch the lock";
  EXPECT_EQ(discovery->calls(), 1) << "the listen created the scoreboard, which started the search";

  discovery->setPorts({DiscoveredPort{"/dev/ttyACM0", "S"}});
  // The port alone counts as a Hub being present, before any frame has come. The frame then makes
  // the scoreboard live, and five silent seconds take it back to waiting. Presence holds through
  // all three phases, so the lock is asked for once.
  clock.advance(1s);  // waitingForPad
  transports->last()->push(encodeHubFrame(1, 1));
  clock.advance(100ms);  // live
  clock.advance(5s);     // waitingForPad again
  EXPECT_EQ(lock->calls, (std::vector<bool>{true}));

  // The port goes from the list before the link drops; in the other order a new search could find
  // it again and the Hub would still count as present.
  discovery->setPorts({});
  transports->last()->disconnect();
  clock.flush();  // searching
  EXPECT_EQ(lock->calls, (std::vector<bool>{true, false}));

  transports->settle();
  // The container is taken down while the fakes and the clock still exist, and the flush runs what
  // that leaves queued.
  root.reset();
  clock.flush();
}

}  // namespace
}  // namespace zentik
