// The whole road of a shot without a window: simulated Hubs on
// pseudo-terminals, the real serial transport and connector, the scoreboard
// service and a real preferences file. Only discovery is replaced, through
// the root scope, since a pseudo-terminal has no USB identity.

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "platform/qt/file_preferences_store.h"
#include "tests/support/virtual_time.h"
#include "tests/tools/simulated_device.h"
#include "tools/zentik-hub/hub_simulator.h"

namespace zentik {
namespace {

using testing::SimulatedDevice;

class ScoreboardEndToEnd : public testing::VirtualTimeTest {
 protected:
  void SetUp() override {
    store = FilePreferencesStore::open(settingsPath, settingsKeys());
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(SerialAutoConnector::DiscoverPorts([this](UsbDeviceSpec) {
          std::vector<DiscoveredPort> found;
          for (auto* d : plugged) {
            if (d->pluggedIn()) found.push_back(d->port());
          }
          return Future<std::vector<DiscoveredPort>>::value(found);
        })),
    });
    root->listen(scoreboardProvider(firstLane), [this](const ScoreboardState&, const ScoreboardState& next) {
      links.push_back(next.link);
    });
    root->read(hubConnectorProvider(firstLane))->bytes().listen([this](const Bytes& b) { chunkBytes += b.size(); });
  }

  void TearDown() override {
    auto disposed = root->read(hubConnectorProvider(firstLane))->dispose();
    EXPECT_TRUE(clock.pumpUntil([&] { return disposed.isCompleted(); }));
    root.reset();
    store.reset();
  }

  ScoreboardState state() { return root->read(scoreboardProvider(firstLane)); }
  bool waitFor(const std::function<bool(const ScoreboardState&)>& pred) {
    return clock.pumpUntil([&] { return pred(state()); });
  }
  bool waitForLink(HubLink link) {
    return waitFor([link](const ScoreboardState& s) { return s.link == link; });
  }
  // Waits until `n` more bytes have come through, then lets the burst close.
  void deliver(std::size_t n) {
    const std::size_t target = chunkBytes + n;
    ASSERT_TRUE(clock.pumpUntil([&] { return chunkBytes >= target; }));
    clock.advance(hubFrameGap);
  }
  std::optional<std::string> storedSerial() {
    QFile f(settingsPath);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto v = QJsonDocument::fromJson(f.readAll()).object().value("preferredHubSerial");
    return v.isString() ? std::optional<std::string>(v.toString().toStdString()) : std::nullopt;
  }

  QTemporaryDir dir;
  QString settingsPath = dir.filePath("settings.json");
  std::shared_ptr<FilePreferencesStore> store;
  std::unique_ptr<ProviderContainer> root;
  std::vector<SimulatedDevice*> plugged;
  std::vector<HubLink> links;
  std::size_t chunkBytes = 0;
};

TEST_F(ScoreboardEndToEnd, ShotsFlowFromAHubOnASerialLineToTheScoreboard) {
  EXPECT_EQ(state().link, HubLink::searching);

  SimulatedDevice hub{"SIM0001"};
  plugged.push_back(&hub);
  clock.advance(std::chrono::seconds(1));  // the next scan finds it
  ASSERT_TRUE(waitForLink(HubLink::waitingForPad));
  EXPECT_EQ(state().port, hub.port());

  hub.hub.shoot(0);  // a shot in the centre, the first frame: identifies the Hub
  ASSERT_TRUE(waitForLink(HubLink::live));
  ASSERT_TRUE(clock.pumpUntil([&] { return storedSerial() == "SIM0001"; })) << "the Hub's serial lands in the file";

  hub.hub.shoot(rawZoneOf(2, TargetQuarter::left).value());
  hub.hub.shoot(rawZoneOf(7, std::nullopt).value());
  ASSERT_TRUE(waitFor([](const ScoreboardState& s) { return s.shot && s.shot->number == 3; }));
  EXPECT_EQ(state().shot->score(), 7);
  EXPECT_EQ(state().shot->count, 3);

  // The pad falls silent for five seconds.
  clock.advance(padSilenceLimit);
  EXPECT_EQ(state().link, HubLink::waitingForPad);
  hub.hub.shoot(5);
  ASSERT_TRUE(waitForLink(HubLink::live));

  // Unplugged: searching, and the last shot stays on the board.
  hub.unplug();
  ASSERT_TRUE(waitForLink(HubLink::searching));
  ASSERT_TRUE(state().shot);
  EXPECT_EQ(state().shot->number, 4);
  EXPECT_EQ(state().port, std::nullopt);
}

TEST_F(ScoreboardEndToEnd, ADeviceThatSendsGarbageIsRejectedAndAHubIsStillFound) {
  SimulatedDevice foreign{"NOTAHUB"};
  plugged.push_back(&foreign);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitForLink(HubLink::waitingForPad));
  for (int i = 0; i < 3; ++i) {
    foreign.hub.sendGarbage();
    deliver(11);
  }
  ASSERT_TRUE(waitFor([](const ScoreboardState& s) { return s.foreignDeviceAttached; }));
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_EQ(storedSerial(), std::nullopt);

  // A real Hub plugged in beside it is found; the foreign device stays aside.
  SimulatedDevice hub{"SIM0002"};
  plugged.push_back(&hub);
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(waitForLink(HubLink::waitingForPad));
  EXPECT_EQ(state().port, hub.port());
  EXPECT_TRUE(state().foreignDeviceAttached);
  hub.hub.shoot(9);
  ASSERT_TRUE(waitForLink(HubLink::live));

  // Unplugging the foreign device clears the warning at the next scan.
  foreign.unplug();
  hub.unplug();
  ASSERT_TRUE(waitForLink(HubLink::searching));
  clock.advance(std::chrono::seconds(1));
  EXPECT_FALSE(state().foreignDeviceAttached);
}

}  // namespace
}  // namespace zentik
