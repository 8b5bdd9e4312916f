// Four Hubs on one PC, each on a pseudo-terminal named with --hub-port, as
// a club's range PC runs them: the real serial transports and connectors,
// lanes, sessions with their journals in a temporary folder and a real
// preferences file.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/lane/lanes.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/session/journal_reader.h"
#include "app/session/session_notifier.h"
#include "app/startup.h"
#include "platform/qt/file_preferences_store.h"
#include "tests/support/virtual_time.h"
#include "tests/tools/simulated_device.h"

namespace zentik {
namespace {

using testing::SimulatedDevice;

// Builds the set-up a range PC would have and checks that four Hubs stay apart in it. SetUp passes
// the simulated devices' paths and serials through the real argument parser into a root scope, and
// runLanes then works on that scope. The test shoots on the devices and reads the outcome back
// through laneList, lane and session, always finding a Hub's lane by its serial. TearDown closes
// the links before the scope and the store go.
class LanesEndToEnd : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    for (const char* serial : {"SIM-A", "SIM-B", "SIM-C", "SIM-D"}) {
      hubs.push_back(std::make_unique<SimulatedDevice>(serial));
    }
    std::vector<std::string> arguments;
    for (const auto& hub : hubs) {
      arguments.push_back("--hub-port");
      arguments.push_back(hub->port().path + "=" + hub->serial);
    }
    const ModuleOptions options = parseModuleArguments(arguments);
    ASSERT_EQ(options.hubPorts.size(), 4u);
    store = FilePreferencesStore::open(dir.filePath("settings.json"), settingsKeys());
    // Ports come from the parsed options, and settings and journals go to the temporary folder.
    // The arrivals watch drops its callback, so no plug notice reaches the lanes here.
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(fixedPortDiscovery(options.hubPorts)),
        sessionsFolderProvider.overrideWithValue(std::filesystem::path(dir.filePath("sessions").toStdString())),
        watchPortArrivalsProvider.overrideWithValue(
            WatchPortArrivals([](PortArrival) { return Subscription(std::make_shared<Subscription::State>()); })),
    });
    lanes = runLanes(*root);
  }

  void TearDown() override {
    lanes.cancel();
    auto closed = closeAllHubs(*root);
    // Closing finishes only while the clock is pumped. EXPECT, unlike ASSERT, lets the resets
    // below run even if the wait fails.
    EXPECT_TRUE(clock.pumpUntil([&] { return closed.isCompleted(); }));
    root.reset();
    store.reset();
  }

  std::vector<LaneConfig> laneList() { return root->read(settingsProvider).lanes; }
  ScoreboardState lane(LaneNumber n) { return root->read(scoreboardProvider(n)); }
  SessionState session(LaneNumber n) { return root->read(sessionProvider(n)); }
  // The lane whose Hub has this serial.
  LaneNumber laneOf(const SimulatedDevice& hub) {
    for (const LaneConfig& l : laneList()) {
      if (l.hubSerial == hub.serial) return l.number;
    }
    // No lane carries 0, so callers can take it as "not found".
    return 0;
  }
  // Each try moves virtual time on by one frame gap, so that a burst of bytes can close and be
  // read as a frame. More shots than `count` also pass, so a caller that needs the exact number
  // must check it.
  bool shotsOn(LaneNumber n, std::size_t count) {
    return clock.pumpUntil([&] {
      clock.advance(hubFrameGap);
      return session(n).shots.size() >= count;
    });
  }

  QTemporaryDir dir;
  std::vector<std::unique_ptr<SimulatedDevice>> hubs;
  std::shared_ptr<FilePreferencesStore> store;
  std::unique_ptr<ProviderContainer> root;
  Subscription lanes;
};

TEST_F(LanesEndToEnd, FourHubsFourLanesTheirShotsAndJournalsApartAndOneUnpluggedLeavesTheOthersLive) {
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(clock.pumpUntil([&] { return lane(1).link == HubLink::waitingForPad; }));
  hubs[0]->hub.shoot(1);  // lane 1 accepts its Hub; the other three get lanes
  ASSERT_TRUE(clock.pumpUntil([&] { return laneList().size() == 4; }));
  for (const auto& hub : hubs) ASSERT_NE(laneOf(*hub), 0) << hub->serial;
  EXPECT_EQ(laneOf(*hubs[0]), 1);
  ASSERT_TRUE(clock.pumpUntil([&] {
    for (const auto& hub : hubs) {
      if (lane(laneOf(*hub)).link == HubLink::searching) return false;
    }
    return true;
  })) << "each new lane opens its Hub";

  // Every Hub shoots a different zone, some twice.
  for (std::size_t i = 0; i < hubs.size(); ++i) {
    // Hubs 0 and 2 shoot once, hubs 1 and 3 twice, in zones 2, 3, 4 and 5.
    for (std::size_t k = 0; k <= i % 2; ++k) hubs[i]->hub.shoot(static_cast<int>(2 + i));
  }
  for (std::size_t i = 0; i < hubs.size(); ++i) {
    const LaneNumber n = laneOf(*hubs[i]);
    // Hub 0 has one shot here plus the one that identified it, which makes 2. The others have 2, 1
    // and 2.
    const std::size_t expected = i == 0 ? 2 : 1 + i % 2;
    ASSERT_TRUE(shotsOn(n, expected)) << hubs[i]->serial;
    const SessionState s = session(n);
    EXPECT_EQ(s.shots.size(), expected) << hubs[i]->serial;
    EXPECT_EQ(s.shots.back().raw, static_cast<int>(2 + i));
    for (const JournalEntry& e : s.shots.items()) EXPECT_EQ(e.hubSerial, hubs[i]->serial);
    ASSERT_TRUE(s.journalPath);
    std::string error;
    // Read back from the disk, so this checks the file and not just the session's state in memory.
    const auto journal = readJournal(*s.journalPath, error);
    ASSERT_TRUE(journal) << error;
    EXPECT_EQ(journal->entries.size(), expected) << "each lane's journal holds its own shots";
  }

  // Hub C unplugged: its lane says so; the others go on.
  const LaneNumber c = laneOf(*hubs[2]);
  hubs[2]->unplug();
  ASSERT_TRUE(clock.pumpUntil([&] { return lane(c).link == HubLink::searching; }));
  hubs[3]->hub.shoot(12);
  const LaneNumber d = laneOf(*hubs[3]);
  // Hub D already had two shots, so the one in zone 12 is its third.
  ASSERT_TRUE(shotsOn(d, 3));
  EXPECT_EQ(session(d).shots.back().raw, 12);
  EXPECT_EQ(lane(d).link, HubLink::live);
  // A lane falls back to waitingForPad after padSilenceLimit without a shot, so this also needs
  // the virtual time since lane 1's last shot to stay below that limit.
  EXPECT_EQ(lane(1).link, HubLink::live);
  EXPECT_EQ(laneList().size(), 4u) << "the empty lane keeps its place";
}

}  // namespace
}  // namespace zentik
