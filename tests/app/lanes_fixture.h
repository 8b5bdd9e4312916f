#pragma once
// Several Hubs on the real connectors, roster and sessions, with the serial
// boundary faked, in virtual time: the lanes' tests' fixture.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/lane/lanes.h"
#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/session/session_notifier.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik::testing {

using namespace std::chrono_literals;

struct ChimeCounter : ShotSoundPlatform {
  int plays = 0;
  Future<void> prepare() override { return Future<void>::done(); }
  Future<void> playCentre() override {
    ++plays;
    return Future<void>::done();
  }
  bool deviceMissing() const override { return false; }
};

// Several Hubs on the real connectors, roster and sessions, with the serial
// boundary faked: a Hub is "plugged in" by what discovery finds, and its
// frames pushed through its open transport.
class Lanes : public VirtualTimeTest {
 protected:
  void SetUp() override { start(); }

  void start() {
    if (!store) store = std::make_shared<MemoryPreferencesStore>(settingsKeys());
    transports = std::make_shared<FakeTransportFactory>();
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(discoverPorts ? discoverPorts : discoverWith(discovery)),
        createTransportProvider.overrideWithValue(createWith(transports)),
        shotSoundProvider.overrideWithValue(sound),
        sessionsFolderProvider.overrideWithValue(std::filesystem::path(folder.path().toStdString())),
        watchPortArrivalsProvider.overrideWithValue(WatchPortArrivals([this](PortArrival onArrival) {
          arrival = std::move(onArrival);
          return Subscription(std::make_shared<Subscription::State>());
        })),
    });
    running = runLanes(*root, [this](bool present) { presence.push_back(present); });
    clock.flush();
  }

  void stop() {
    running.cancel();
    transports->settle();
    auto closed = closeAllHubs(*root);
    clock.pumpUntil([&] { return closed.isCompleted(); });
    root.reset();
    clock.flush();
  }

  void TearDown() override {
    if (root) stop();
  }

  std::vector<LaneConfig> lanes() { return root->read(settingsProvider).lanes; }
  ScoreboardState lane(LaneNumber n) { return root->read(scoreboardProvider(n)); }
  SessionState session(LaneNumber n) { return root->read(sessionProvider(n)); }

  std::shared_ptr<FakeTransport> transportOf(const DiscoveredPort& port) {
    const auto& all = transports->created();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)->port() == port && (*it)->isOpen()) return *it;
    }
    return nullptr;
  }
  // A frame from the Hub at `port`, and the gap that ends its burst.
  void frame(const DiscoveredPort& port, std::uint32_t count, int raw = 5) {
    auto t = transportOf(port);
    ASSERT_TRUE(t) << port.path << " is not open";
    t->push(encodeHubFrame(count, raw));
    clock.flush();
    clock.advance(hubFrameGap);
  }
  void present(std::vector<DiscoveredPort> ports) {
    discovery->setPorts(std::move(ports));
    clock.advance(1s);
    clock.flush();
  }

  const DiscoveredPort hubA{"/dev/ttyACM0", "ZH-A"};
  const DiscoveredPort hubB{"/dev/ttyACM1", "ZH-B"};
  const DiscoveredPort hubC{"/dev/ttyACM2", "ZH-C"};
  // What the lanes' scans find: `discovery` unless a test says otherwise.
  SerialAutoConnector::DiscoverPorts discoverPorts;
  QTemporaryDir folder;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeTransportFactory> transports;
  std::shared_ptr<ChimeCounter> sound = std::make_shared<ChimeCounter>();
  std::unique_ptr<ProviderContainer> root;
  Subscription running;
  std::vector<bool> presence;
  PortArrival arrival;
};

}  // namespace zentik::testing
