#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/lane/lanes.h"
#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/session/journal_reader.h"
#include "app/session/session_notifier.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using testing::FakeDiscovery;
using testing::FakeTransport;
using testing::FakeTransportFactory;
using testing::MemoryPreferencesStore;

struct SilentSound : ShotSoundPlatform {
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
class Lanes : public testing::VirtualTimeTest {
 protected:
  void SetUp() override { start(); }

  void start() {
    if (!store) store = std::make_shared<MemoryPreferencesStore>(settingsKeys());
    transports = std::make_shared<FakeTransportFactory>();
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(testing::discoverWith(discovery)),
        createTransportProvider.overrideWithValue(testing::createWith(transports)),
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
  QTemporaryDir folder;
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeTransportFactory> transports;
  std::shared_ptr<SilentSound> sound = std::make_shared<SilentSound>();
  std::unique_ptr<ProviderContainer> root;
  Subscription running;
  std::vector<bool> presence;
  PortArrival arrival;
};

TEST_F(Lanes, EachHubGetsALaneOfItsOwnOnceTheFirstIsAcceptedAndTheirShotsAndJournalsStayApart) {
  present({hubA, hubB, hubC});
  ASSERT_EQ(lanes().size(), 1u) << "no second lane while lane 1 may still take any of them";
  EXPECT_EQ(lane(1).port, hubA);

  frame(hubA, 7, 0);  // lane 1 accepts its Hub; the others get lanes
  clock.flush();
  ASSERT_EQ(lanes().size(), 3u);
  EXPECT_EQ(lanes()[1].hubSerial, "ZH-B");
  EXPECT_EQ(lanes()[2].hubSerial, "ZH-C");
  EXPECT_EQ(lanes()[2].name, "Lane 3");
  EXPECT_EQ(lane(2).port, hubB);
  EXPECT_EQ(lane(3).port, hubC);

  frame(hubB, 40, 9);
  frame(hubB, 41, 10);
  frame(hubC, 3, 2);
  EXPECT_EQ(lane(1).shot->raw, 0);
  EXPECT_EQ(lane(2).shot->raw, 10);
  EXPECT_EQ(lane(3).shot->raw, 2);
  ASSERT_EQ(session(1).shots.size(), 1u);
  ASSERT_EQ(session(2).shots.size(), 2u);
  ASSERT_EQ(session(3).shots.size(), 1u);
  EXPECT_EQ(session(2).shots[1].hubSerial, "ZH-B");
  ASSERT_TRUE(session(1).journalPath && session(2).journalPath && session(3).journalPath);
  EXPECT_NE(*session(1).journalPath, *session(2).journalPath);
  EXPECT_NE(*session(2).journalPath, *session(3).journalPath);
  std::string error;
  const auto journal = readJournal(*session(2).journalPath, error);
  ASSERT_TRUE(journal) << error;
  ASSERT_EQ(journal->entries.size(), 2u);
  EXPECT_EQ(journal->entries[0].count, 40);
  EXPECT_EQ(journal->entries[1].hubSerial, "ZH-B");

  // One Hub unplugged: its lane says so, the others go on.
  discovery->setPorts({hubA, hubC});
  transportOf(hubB)->disconnect();
  clock.flush();
  EXPECT_EQ(lane(2).link, HubLink::searching);
  EXPECT_EQ(lane(1).link, HubLink::live);
  frame(hubC, 4, 3);
  EXPECT_EQ(lane(3).shot->raw, 3);
  clock.advance(5s);
  EXPECT_EQ(lane(2).link, HubLink::searching) << "no other lane's Hub is taken by the empty lane";

  // Back in: the same lane, not a new one.
  present({hubA, hubB, hubC});
  EXPECT_EQ(lane(2).port, hubB);
  EXPECT_EQ(lanes().size(), 3u);
}

TEST_F(Lanes, LanesAreRememberedAcrossRunsWhicheverHubIsFoundFirst) {
  present({hubA, hubB});
  frame(hubA, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  stop();

  discovery->setPorts({hubB});  // lane 1's Hub is not there: lane 1 does not take B
  start();
  ASSERT_EQ(lanes().size(), 2u);
  clock.advance(1s);
  EXPECT_EQ(lane(1).link, HubLink::searching);
  EXPECT_EQ(lane(2).port, hubB);
  present({hubB, hubA});
  EXPECT_EQ(lane(1).port, hubA);
  EXPECT_EQ(lanes().size(), 2u);
}

TEST_F(Lanes, WithOneLaneAnyHubIsTakenAndNoSecondLaneComesOfIt) {
  store = std::make_shared<MemoryPreferencesStore>(
      settingsKeys(), std::map<std::string, MemoryPreferencesStore::Value>{{"preferredHubSerial", std::string("OLD")}});
  stop();
  start();
  present({hubB});  // not the remembered Hub, but the only one: as ever, lane 1 takes it
  frame(hubB, 1);
  EXPECT_EQ(lane(1).link, HubLink::live);
  EXPECT_EQ(lanes().size(), 1u);
  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, "ZH-B");
}

TEST_F(Lanes, AHubPluggedInWhileEveryLaneIsConnectedGetsItsLaneOnTheArrivalNotice) {
  present({hubA});
  frame(hubA, 1);
  ASSERT_EQ(lanes().size(), 1u);
  discovery->setPorts({hubA, hubB});
  ASSERT_TRUE(arrival);
  arrival("/dev/ttyACM1");
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  EXPECT_EQ(lane(2).port, hubB);
}

TEST_F(Lanes, TheWakeLockFollowsWhetherAnyLaneHasAHub) {
  present({hubA, hubB});
  frame(hubA, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  discovery->setPorts({hubB});
  transportOf(hubA)->disconnect();
  clock.flush();
  EXPECT_EQ(presence, std::vector<bool>{true}) << "lane 2 still has its Hub";
  discovery->setPorts({});
  transportOf(hubB)->disconnect();
  clock.flush();
  EXPECT_EQ(presence, (std::vector<bool>{true, false}));
}

TEST(LaneSound, ChimesFollowTheLaneOnScreenAndTheGridStaysSilentUntilAsked) {
  Settings one;
  Settings several;
  several.lanes.push_back({.number = 2, .name = "Lane 2", .shooter = {}, .hubSerial = "B", .soundOn = true});
  several.lanes.push_back({.number = 3, .name = "Lane 3", .shooter = {}, .hubSerial = "C"});
  Settings mute = several;
  mute.soundOn = false;
  const struct {
    const Settings* settings;
    std::optional<LaneNumber> followed;
    LaneNumber lane;
    bool chimes;
  } cases[] = {
      {&one, std::nullopt, 1, true},      // one lane: the sound setting alone
      {&several, 3, 3, true},             // the followed lane
      {&several, 3, 2, false},            // not another one behind it
      {&several, std::nullopt, 2, true},  // the grid: a lane whose sound is on
      {&several, std::nullopt, 3, false},
      {&several, std::nullopt, 1, false},
      {&mute, 3, 3, false},  // the sound setting off: nothing anywhere
      {&mute, std::nullopt, 2, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chimesFor(*c.settings, c.followed, c.lane), c.chimes)
        << c.settings->lanes.size() << " lanes, lane " << c.lane << " followed " << c.followed.value_or(0);
  }
}

TEST(LaneSettings, TheStoredLanesReadBackAndWhatCannotBeTrustedIsLeftOut) {
  const std::vector<LaneConfig> lanes{
      {.number = 1, .name = "Lane 1", .shooter = "Anna", .hubSerial = "A", .soundOn = false},
      {.number = 2, .name = "Nord\t\"2\"", .shooter = "", .hubSerial = "B", .soundOn = true},
  };
  EXPECT_EQ(lanesFromText(lanesText(lanes), "A"), lanes);

  const auto only = [](std::optional<std::string> serial) {
    return std::vector<LaneConfig>{{.number = 1, .name = "Lane 1", .shooter = {}, .hubSerial = serial}};
  };
  const struct {
    const char* what;
    std::optional<std::string> text;
    std::optional<std::string> preferred;
    std::vector<LaneConfig> lanes;
  } cases[] = {
      {"a file from before lanes", std::nullopt, "A", only("A")},
      {"not JSON", "lanes!", std::nullopt, only(std::nullopt)},
      {"not an array", R"({"lane":2})", std::nullopt, only(std::nullopt)},
      {"lane 1's Hub is the remembered one", R"([{"lane":1,"hub":"X","name":"One"}])", "A",
       {{.number = 1, .name = "One", .shooter = {}, .hubSerial = "A"}}},
      {"a further lane without a Hub", R"([{"lane":2,"name":"Two"}])", "A", only("A")},
      {"a further lane on lane 1's Hub", R"([{"lane":2,"hub":"A"}])", "A", only("A")},
      {"two lanes on one Hub: the first", R"([{"lane":3,"hub":"B"},{"lane":2,"hub":"B"}])", std::nullopt,
       {only(std::nullopt)[0], {.number = 2, .name = "Lane 2", .shooter = {}, .hubSerial = "B"}}},
      {"numbers that are not whole and from 1", R"([{"lane":0,"hub":"B"},{"lane":2.5,"hub":"C"},{"lane":"4","hub":"D"}])",
       std::nullopt, only(std::nullopt)},
      {"one number twice", R"([{"lane":2,"hub":"B","name":"x"},{"lane":2,"hub":"C"}])", std::nullopt,
       {only(std::nullopt)[0], {.number = 2, .name = "x", .shooter = {}, .hubSerial = "B"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(lanesFromText(c.text, c.preferred), c.lanes) << c.what;
}

}  // namespace
}  // namespace zentik
