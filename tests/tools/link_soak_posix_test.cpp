// A hundred plug / shot / unplug cycles of simulated Hubs on pseudo-terminals
// through the real serial transport, connector and scoreboard service. Some
// devices hang up the moment their port is opened, some send garbage before
// their first shot. At the end no shot is missing, nothing is stuck, and the
// process holds the same threads and descriptors as at the start.
//
// The main thread runs on virtual time; every wait for the workers is bounded
// in real time, so a stuck link fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/proc_stats.h"
#include "tests/support/virtual_time.h"
#include "tests/tools/simulated_device.h"

namespace zentik {
namespace {

using testing::SimulatedDevice;

struct SilentSound : ShotSoundPlatform {
  Future<void> prepare() override { return Future<void>::done(); }
  Future<void> playCentre() override { return Future<void>::done(); }
};

class LinkSoak : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(
            std::make_shared<testing::MemoryPreferencesStore>(settingsKeys())),
        shotSoundProvider.overrideWithValue(std::make_shared<SilentSound>()),
        discoverPortsProvider.overrideWithValue(SerialAutoConnector::DiscoverPorts([this](UsbDeviceSpec) {
          std::vector<DiscoveredPort> found;
          if (device && device->pluggedIn()) found.push_back(device->port());
          return Future<std::vector<DiscoveredPort>>::value(found);
        })),
        // The simulated devices are not in the system's device tree, so no
        // notice would come; and the watch opens its descriptors on its own
        // worker, at a time the count at the start cannot pin down.
        watchPortArrivalsProvider.overrideWithValue(WatchPortArrivals([](PortArrival) { return Subscription(); })),
    });
    root->listen(scoreboardProvider(firstLane), [this](const ScoreboardState&, const ScoreboardState& next) {
      if (next.shot && (shownCounts.empty() || shownCounts.back() != next.shot->count)) {
        shownCounts.push_back(next.shot->count);
      }
    });
    root->read(hubConnectorProvider(firstLane))->bytes().listen([this](const Bytes& b) { chunkBytes += b.size(); });
    clock.flush();
  }

  void TearDown() override {
    device.reset();
    auto disposed = root->read(hubConnectorProvider(firstLane))->dispose();
    EXPECT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
    root.reset();
  }

  ScoreboardState state() { return root->read(scoreboardProvider(firstLane)); }
  AutoConnectPhase phase() { return root->read(hubConnectorProvider(firstLane))->state().phase; }
  bool waitFor(const std::function<bool()>& done) { return clock.pumpUntil(done); }

  // Unplugged: the worker ends by itself, and once all it said has been
  // handled the link is back to searching.
  void unplugAndSettle() {
    device->unplug();
    ASSERT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::threadCount() == baseThreads; }))
        << "the port worker is still running";
    clock.flush();
    ASSERT_TRUE(waitFor([&] { return state().link == HubLink::searching && phase() == AutoConnectPhase::searching; }))
        << toString(root->read(hubConnectorProvider(firstLane))->state());
    device.reset();
  }

  std::unique_ptr<ProviderContainer> root;
  std::unique_ptr<SimulatedDevice> device;
  std::vector<std::int64_t> shownCounts;
  std::size_t chunkBytes = 0;
  std::size_t baseThreads = 0;
};

TEST_F(LinkSoak, HundredPlugShotUnplugCyclesLoseNoShotAndLeaveNothingBehind) {
  baseThreads = testing::threadCount();
  const std::size_t baseFds = testing::openFdCount();
  std::vector<std::int64_t> sentCounts;
  std::uint32_t nextCount = 1;

  for (int cycle = 0; cycle < 100; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    // A serial of its own: a device whose open failed is held back for a
    // while, and the next one may well get the same device path.
    device = std::make_unique<SimulatedDevice>("SIM" + std::to_string(cycle), nextCount);
    const std::size_t fdsBefore = testing::openFdCount();
    clock.advance(std::chrono::seconds(1));  // the next scan finds it and opens it

    if (cycle % 3 == 2) {
      // Gone the moment its port is open: the worker may still be setting
      // the line up, or already reading with nothing handled on this side.
      ASSERT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::openFdCount() > fdsBefore; }))
          << "the worker opens the port";
      unplugAndSettle();
      continue;
    }

    ASSERT_TRUE(waitFor([&] { return state().link == HubLink::waitingForPad; }));
    if (cycle % 3 == 1) {
      // A noisy start: one garbage burst is not enough to reject a Hub.
      const std::size_t target = chunkBytes + 11;
      device->hub.sendGarbage();
      ASSERT_TRUE(waitFor([&] { return chunkBytes >= target; }));
      clock.advance(hubFrameGap);
      ASSERT_EQ(phase(), AutoConnectPhase::identifying);
    }
    const std::uint32_t count = device->hub.shoot(cycle % 16);
    sentCounts.push_back(count);
    nextCount = count + 1;
    ASSERT_TRUE(waitFor([&] { return state().shot && state().shot->count == count; }));
    EXPECT_EQ(state().link, HubLink::live);
    EXPECT_EQ(state().shot->number, static_cast<std::int64_t>(sentCounts.size()));
    unplugAndSettle();
  }

  EXPECT_EQ(shownCounts, sentCounts) << "every shot shown, once, in order";
  EXPECT_FALSE(state().foreignDeviceAttached);
  EXPECT_EQ(testing::threadCount(), baseThreads);
  EXPECT_TRUE(testing::pumpUntilObserved(clock, [&] { return testing::openFdCount() == baseFds; }))
      << testing::openFdCount() << " descriptors open, " << baseFds << " at the start";
}

}  // namespace
}  // namespace zentik
