/*
 * Runs the scoreboard service, its connector and its settings against fakes for the serial ports,
 * the store, the sound device and the clock. The fixture's start() builds a provider root around
 * the fakes; a test then changes what discovery finds, pushes bytes into the open transport, moves
 * the virtual clock and reads the resulting state. Bytes are grouped into bursts by time, frames
 * turn into link states and shots, and the first frame also settles whether the port is the hub.
 * The root must be dropped before another is started, as tests that restart do through TearDown().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using testing::FakeAnswer;
using testing::FakeDiscovery;
using testing::FakeTransportFactory;
using testing::MemoryPreferencesStore;

// Counts calls and answers with futures that are already done, so a test need not complete them.
// playCentre() counts even while `missing` is set, so `plays` means attempts, not sounds heard.
struct CountingSound : ShotSoundPlatform {
  int prepares = 0;
  int plays = 0;
  Future<void> prepare() override {
    ++prepares;
    return Future<void>::done();
  }
  Future<void> playCentre() override {
    ++plays;
    return Future<void>::done();
  }
  bool deviceMissing() const override { return missing; }
  bool missing = false;
};

// The service on the real connector, with the serial boundary faked: ports
// are "plugged in" by what discovery finds, bytes pushed through the open
// transport, and time passes only when the test says so.
class Scoreboard : public testing::VirtualTimeTest {
 protected:
  void SetUp() override { start(); }

  // `stored` is what the preferences hold before the service first reads them; seeding does not
  // count as a write. Calling this again in a test needs TearDown() first. It replaces the store
  // and the root but does not empty `links`.
  void start(std::map<std::string, MemoryPreferencesStore::Value> stored = {}) {
    store = std::make_shared<MemoryPreferencesStore>(settingsKeys(), std::move(stored));
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(testing::discoverWith(discovery)),
        createTransportProvider.overrideWithValue(testing::createWith(transports)),
        shotSoundProvider.overrideWithValue(sound),
        watchPortArrivalsProvider.overrideWithValue(WatchPortArrivals([this](PortArrival onArrival) {
          // Keeps the callback so that a test can raise an arrival itself. The same subscription
          // goes to the test and to the connector, which lets the test see the connector cancel
          // it.
          arrival = std::move(onArrival);
          return arrivalWatch = Subscription(std::make_shared<Subscription::State>());
        })),
    });
    // Records each notification, not just changes of link, so the same link can appear twice in a
    // row.
    root->listen(scoreboardProvider(firstLane), [this](const ScoreboardState&, const ScoreboardState& next) {
      links.push_back(next.link);
    });
    // Lets the startup work finish, so a test begins with the service already searching.
    clock.flush();
  }

  // Also serves to end one root before start() builds the next. Tests that have already reset the
  // root may still pass through here, since resetting an empty unique_ptr does nothing.
  void TearDown() override {
    transports->settle();
    root.reset();
    clock.flush();
  }

  ScoreboardState state() { return root->read(scoreboardProvider(firstLane)); }
  SerialAutoConnector& connector() { return *root->read(hubConnectorProvider(firstLane)); }

  // The next scan finds `port` (and opens it: the link goes to waitingForPad).
  void plugIn(const DiscoveredPort& port) {
    // Replaces the whole list of ports, so a port that was there before is gone from the next
    // scan.
    discovery->setPorts({port});
    clock.advance(1s);
  }
  void unplug() {
    // The list is emptied before the disconnect because the loss triggers a scan at once; in the
    // other order that scan could find the lost port again.
    discovery->setPorts({});
    transports->last()->disconnect();
    clock.flush();
  }
  // A chunk arrives; the burst stays open.
  void send(const Bytes& chunk) {
    transports->last()->push(chunk);
    clock.flush();
  }
  // A whole burst: the chunk, then the gap that closes it.
  void burst(const Bytes& chunk) {
    send(chunk);
    // Every burst therefore costs hubFrameGap of virtual time, which tests with exact deadlines
    // have to subtract.
    clock.advance(hubFrameGap);
  }
  void frame(std::uint32_t count, int raw = 5) { burst(encodeHubFrame(count, raw)); }
  void garbage() { burst(Bytes{1, 2, 3}); }

  std::optional<std::int64_t> shotNumber() {
    auto s = state().shot;
    return s ? std::optional<std::int64_t>(s->number) : std::nullopt;
  }

  const DiscoveredPort hub{"/dev/ttyACM0", "E1A2B3C4D5"};
  std::shared_ptr<MemoryPreferencesStore> store;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<FakeTransportFactory> transports = std::make_shared<FakeTransportFactory>();
  std::shared_ptr<CountingSound> sound = std::make_shared<CountingSound>();
  std::unique_ptr<ProviderContainer> root;
  std::vector<HubLink> links;
  // The system's notices of new serial devices, as the watch would give them.
  PortArrival arrival;
  Subscription arrivalWatch;
};

TEST_F(Scoreboard, AHubIsOpenedOnTheArrivalNoticeWithoutWaitingForTheScanAndTheWatchEndsWithTheRoot) {
  ASSERT_TRUE(arrival) << "the connector watches for arrivals";
  // No time passes between the notice and the checks below, so a periodic scan cannot be what
  // opened the port.
  clock.advance(300ms);
  discovery->setPorts({hub});
  arrival("/dev/ttyACM0");
  clock.flush();
  EXPECT_EQ(state().link, HubLink::waitingForPad);
  EXPECT_EQ(state().port, hub);

  EXPECT_TRUE(arrivalWatch.isActive());
  transports->settle();
  root.reset();
  clock.flush();
  EXPECT_FALSE(arrivalWatch.isActive()) << "the watch is cancelled with the connector";
}

TEST_F(Scoreboard, StartsSearchingPreparesTheSoundAndFollowsTheLinkTable) {
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_EQ(state().port, std::nullopt);
  EXPECT_EQ(sound->prepares, 1);

  plugIn(hub);  // identifying
  EXPECT_EQ(state().link, HubLink::waitingForPad);
  EXPECT_EQ(state().port, hub);

  frame(0);  // any frame: live; the connected state that follows keeps it live
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::connected);
  EXPECT_EQ(state().link, HubLink::live);

  // The silence runs from the frame's arrival, and frame() has already used up hubFrameGap. Taking
  // that off, and 1 ms more, lands at 4.999 s after the frame, the last moment at which the link
  // must still be live.
  clock.advance(padSilenceLimit - 1ms - hubFrameGap);
  EXPECT_EQ(state().link, HubLink::live);
  clock.advance(1ms);  // 5 s after the last frame
  EXPECT_EQ(state().link, HubLink::waitingForPad);
  frame(0);
  EXPECT_EQ(state().link, HubLink::live);

  unplug();
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_EQ(state().port, std::nullopt);
  clock.advance(10s);
  EXPECT_EQ(state().link, HubLink::searching) << "the silence timer went with the port";

  // The two live entries in a row come from the first frame and then from the connected state it
  // brings about. The second frame(0) adds only one, as the connector is already connected by
  // then.
  EXPECT_EQ(links, (std::vector<HubLink>{HubLink::waitingForPad, HubLink::live, HubLink::live,
                                         HubLink::waitingForPad, HubLink::live, HubLink::searching}));
}

TEST_F(Scoreboard, AConnectedStateWhileWaitingForThePadKeepsWaiting) {
  plugIn(hub);
  // Confirms the port without any frame, to show that the connected phase alone does not make the
  // link live; that takes a frame from the pad.
  connector().confirmIdentity();
  clock.flush();
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::connected);
  EXPECT_EQ(state().link, HubLink::waitingForPad);
}

TEST_F(Scoreboard, TheFirstFrameConfirmsTheHubAndStoresItsSerial) {
  plugIn(hub);
  frame(0);  // a keep-alive: no shot
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::connected);
  EXPECT_EQ(state().link, HubLink::live);
  EXPECT_EQ(state().shot, std::nullopt);
  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, "E1A2B3C4D5");
  // Exactly one write: confirming the hub must not save the serial twice or touch other settings.
  ASSERT_EQ(store->writes().size(), 1u);
  EXPECT_EQ(store->writes()[0].first, "preferredHubSerial");
}

TEST_F(Scoreboard, AHubWithoutSerialLeavesThePreferredSerialAlone) {
  // SetUp() has already started a root with an empty store, so it is ended before one with a
  // stored serial takes its place.
  TearDown();
  start({{"preferredHubSerial", std::string("OLD")}});
  plugIn(DiscoveredPort{"/dev/ttyACM1", ""});
  frame(3);
  EXPECT_EQ(state().link, HubLink::live);
  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, "OLD");
  EXPECT_TRUE(store->writes().empty());
}

// The number is the counter minus the smallest one seen, plus 1. With 7, 8, 5 the smallest drops
// to 5, so the last shot is 5 - 5 + 1 = 1. After 7, 8 and a clear, a repeated 8 is no new shot,
// while 9 becomes the new smallest and gives 1, then 10 gives 2.
TEST_F(Scoreboard, ShotsAreNumberedFromTheSmallestCounterSinceStartOrClear) {
  // Negative, so it cannot be mistaken for one of the counters in the table, which are cast to
  // unsigned.
  constexpr int clear = -1;
  const struct {
    std::vector<int> steps;                       // counters, or clear
    std::vector<std::optional<std::int64_t>> numbers;  // shot number after each step
  } cases[] = {
      {{7, 7}, {1, 1}},
      {{7, 8, 9}, {1, 2, 3}},
      {{7, 8, 5}, {1, 2, 1}},
      {{7, 8, clear, 8}, {1, 2, std::nullopt, std::nullopt}},
      {{7, 8, clear, 9, 10}, {1, 2, std::nullopt, 1, 2}},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh root, or the smallest counter of the row before would carry over.
    TearDown();
    start();
    plugIn(hub);
    std::vector<std::optional<std::int64_t>> numbers;
    for (int step : c.steps) {
      if (step == clear) {
        root->readNotifier(scoreboardProvider(firstLane))->clearShot();
      } else {
        frame(static_cast<std::uint32_t>(step), 9);
      }
      numbers.push_back(shotNumber());
    }
    EXPECT_EQ(numbers, c.numbers) << ::testing::PrintToString(c.steps);
  }
}

TEST_F(Scoreboard, AShotCarriesItsZoneCounterAndTheWallClockTime) {
  plugIn(hub);
  clock.stepWallClock(-2h);  // shown times follow the wall clock, whatever it does
  // Taken after the step back, so a shot stamped from a clock that ignored the step would fall two
  // hours outside the window checked below.
  const WallTime before = clock.wallNow();
  frame(41, 10);
  ASSERT_TRUE(state().shot);
  const Shot shot = *state().shot;
  EXPECT_EQ(shot.count, 41);
  EXPECT_EQ(shot.raw, 10);
  EXPECT_EQ(shot.zone, TargetZone::fromRaw(10));
  EXPECT_EQ(shot.score(), 3);
  EXPECT_GE(shot.time, before);
  EXPECT_LT(shot.time, before + 1s);
}

TEST_F(Scoreboard, TheThirdGarbageBurstWhileIdentifyingRejectsThePort) {
  plugIn(hub);
  garbage();
  garbage();
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::identifying);
  EXPECT_FALSE(state().foreignDeviceAttached);
  garbage();
  // Gives the rejection time to close the port and move the link on before the state is read.
  clock.flush();
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_TRUE(state().foreignDeviceAttached);
  EXPECT_EQ(connector().state().ignored, (std::vector<DiscoveredPort>{hub}));

  // The flag lasts as long as the rejected port is still found, and falls with the scan that
  // misses it.
  discovery->setPorts({});  // the foreign device is unplugged
  clock.advance(1s);
  EXPECT_FALSE(state().foreignDeviceAttached);
}

TEST_F(Scoreboard, ADeviceThatSendsGarbageWithoutEverPausingIsRejectedToo) {
  plugIn(hub);
  const Bytes noise(64, 0x80);
  // Chunks 10 ms apart are closer than hubFrameGap, so the burst never closes and counting closed
  // bursts would not be enough. The loop stops at 100 chunks, 6400 bytes over one second, so a
  // missing rejection fails the checks instead of hanging the test.
  for (int chunk = 0; chunk < 100 && connector().state().phase == AutoConnectPhase::identifying; ++chunk) {
    send(noise);
    clock.advance(10ms);
  }
  clock.flush();
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_TRUE(state().foreignDeviceAttached);
  EXPECT_EQ(connector().state().ignored, (std::vector<DiscoveredPort>{hub}));
}

TEST_F(Scoreboard, AFrameStillOnItsWayWhenThePortIsRejectedDoesNotMakeItTheHub) {
  transports->answerClose(FakeAnswer::pending());  // the rejected port is slow to let go
  const DiscoveredPort foreignPort{"/dev/ttyACM3", "FOREIGN"};
  plugIn(foreignPort);
  auto transport = transports->last();
  // The frame is on its way from the port when the port is rejected (as on
  // a third garbage burst closing just as the frame comes in).
  transport->push(encodeHubFrame(9, 2));
  connector().rejectIdentity();
  clock.flush();
  clock.advance(hubFrameGap);

  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, std::nullopt);
  EXPECT_TRUE(store->writes().empty());
  EXPECT_EQ(connector().preferredHubSerial(), std::nullopt);
  EXPECT_EQ(state().shot, std::nullopt);
  // Looks through the whole history, since a link that was live for a moment would not show in the
  // final state.
  EXPECT_EQ(std::count(links.begin(), links.end(), HubLink::live), 0);

  transport->completeClose();
  clock.flush();
  EXPECT_EQ(state().link, HubLink::searching);
  EXPECT_TRUE(state().foreignDeviceAttached);
}

TEST_F(Scoreboard, TheGarbageCountStartsAgainOnANewPort) {
  const DiscoveredPort noisy{"/dev/ttyACM3", "NOISY"};
  plugIn(noisy);
  // Two bursts, one short of a rejection. If the count survived the change of port, the single
  // burst on the hub below would be the third.
  garbage();
  garbage();
  unplug();
  EXPECT_EQ(state().link, HubLink::searching);

  plugIn(hub);
  garbage();  // one noisy burst from a real Hub is no reason to reject it
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::identifying);
  EXPECT_FALSE(state().foreignDeviceAttached);
  frame(4);
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::connected);
  EXPECT_EQ(state().link, HubLink::live);
  EXPECT_EQ(shotNumber(), 1);
}

TEST_F(Scoreboard, AFrameRightBehindTheOpenIsTheFirstShot) {
  transports->answerOpen(FakeAnswer::pending());
  discovery->setPorts({hub});
  clock.advance(1s);
  auto transport = transports->last();
  // Makes sure the scan has really started the open, so that the completion and the bytes below
  // arrive back to back.
  ASSERT_TRUE(transport->openPending());
  transport->completeOpen();
  transport->push(encodeHubFrame(21, 3));  // before anything has resumed
  clock.advance(hubFrameGap);
  EXPECT_EQ(state().link, HubLink::live);
  EXPECT_EQ(shotNumber(), 1);
  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, "E1A2B3C4D5");
}

TEST_F(Scoreboard, GarbageFromAConfirmedHubIsIgnored) {
  plugIn(hub);
  frame(1);
  // Five bursts are more than the three that reject a port while it is being identified; that
  // limit no longer applies once a frame has confirmed the hub.
  for (int i = 0; i < 5; ++i) garbage();
  EXPECT_EQ(connector().state().phase, AutoConnectPhase::connected);
  EXPECT_EQ(state().link, HubLink::live);
  EXPECT_EQ(shotNumber(), 1);
}

TEST_F(Scoreboard, APartialFrameIsNeverJoinedWithTheNextPortsBytes) {
  plugIn(hub);
  const Bytes a = encodeHubFrame(50, 3);
  send(Bytes(a.begin(), a.begin() + 4));
  // Unplugged mid-frame while another Hub sits on the next port: the scan
  // right after the loss opens it at once, well within one burst gap.
  const DiscoveredPort other{"/dev/ttyACM1", "OTHER"};
  discovery->setPorts({other});
  transports->last()->disconnect();
  clock.flush();
  ASSERT_EQ(state().port, other);
  const Bytes b = encodeHubFrame(60, 5);
  // Starts the new port's burst in the middle of a frame. The first four bytes of `a` followed by
  // this tail would read as a whole frame. Frame 61 comes in the same burst behind the tail, so it
  // gives no shot either.
  send(Bytes(b.begin() + 4, b.end()));
  send(encodeHubFrame(61, 6));
  clock.advance(hubFrameGap);
  // Had the reader kept the first port's bytes, "50 with zone 5" would be a shot.
  EXPECT_EQ(state().shot, std::nullopt);
}

TEST_F(Scoreboard, BurstsAreCutOnTheMonotonicClockNotTheWallClock) {
  plugIn(hub);
  const Bytes f = encodeHubFrame(12, 0);
  send(Bytes(f.begin(), f.begin() + 3));
  clock.stepWallClock(-1h);  // the user sets the clock back mid-frame
  // By the wall clock the two halves are now almost an hour apart backwards; by the monotonic
  // clock they are 50 ms apart, within one burst. The shot is there right after the last byte,
  // without waiting for the gap.
  clock.advance(50ms);
  send(Bytes(f.begin() + 3, f.end()));
  EXPECT_EQ(shotNumber(), 1) << "the split frame is still joined";
  clock.advance(hubFrameGap);
  send(encodeHubFrame(13, 0));
  EXPECT_EQ(shotNumber(), 2) << "a step back does not hold the burst open either";
}

TEST_F(Scoreboard, TheCentreSoundPlaysOnlyForCentreHitsWhileAlreadyLiveWithSoundOn) {
  plugIn(hub);
  frame(1, 0);  // centre, but the first frame after connecting
  EXPECT_EQ(sound->plays, 0);
  frame(2, 0);
  EXPECT_EQ(sound->plays, 1);
  frame(3, 4);  // not the centre
  frame(3, 0);  // a repeated counter is no shot
  EXPECT_EQ(sound->plays, 1);

  // On top of the gap frame() already waited, this takes the link past the silence limit and back
  // to waitingForPad, so the next centre hit counts as a first frame again.
  clock.advance(padSilenceLimit);  // the pad went quiet
  frame(4, 0);                     // first frame after the silence
  EXPECT_EQ(sound->plays, 1);

  root->readNotifier(settingsProvider)->setSoundOn(false);
  frame(5, 0);
  EXPECT_EQ(sound->plays, 1);
  root->readNotifier(settingsProvider)->setSoundOn(true);
  // The total rises by one only: the hit made while the sound was off is not played later.
  frame(6, 0);
  EXPECT_EQ(sound->plays, 2);
}

TEST_F(Scoreboard, ACentreHitThatFindsNoSoundDeviceSaysSoUntilOneDoes) {
  plugIn(hub);
  // Brings the link to live first, because the first frame after connecting plays nothing and so
  // would not ask for the device.
  frame(1, 3);
  sound->missing = true;
  frame(2, 0);
  EXPECT_TRUE(state().soundDeviceMissing);
  frame(3, 4);
  EXPECT_TRUE(state().soundDeviceMissing) << "only a centre hit asks";
  sound->missing = false;
  frame(4, 0);
  EXPECT_FALSE(state().soundDeviceMissing);
  // Both centre hits count, the one that found no device included, so a missing device does not
  // stop later attempts.
  EXPECT_EQ(sound->plays, 2);
}

TEST_F(Scoreboard, AHangUpKeepsTheLastShotAndTheHubComesBackAsANewLink) {
  plugIn(hub);
  frame(7, 1);
  unplug();
  EXPECT_EQ(state().link, HubLink::searching);
  ASSERT_TRUE(state().shot);
  EXPECT_EQ(state().shot->count, 7);

  plugIn(hub);
  EXPECT_EQ(state().link, HubLink::waitingForPad);
  frame(8, 1);
  EXPECT_EQ(state().link, HubLink::live);
  // The smallest counter outlives the hang-up: 8 - 7 + 1 = 2. Starting over on each new link would
  // give 1.
  EXPECT_EQ(shotNumber(), 2);
}

TEST_F(Scoreboard, DisposalCancelsTimersAndSubscriptionsAndClosesThePort) {
  plugIn(hub);
  // Uses send() and not frame(), as the gap that closes a burst would also end the burst timer.
  send(encodeHubFrame(1, 1));  // burst and silence timers running
  // Held here because the checks below look at the transport after the root is gone.
  auto transport = transports->last();
  root.reset();
  // Longer than both timers, so one left behind would have had time to fire into the disposed
  // service.
  clock.advance(10s);
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  EXPECT_EQ(transport->closeCalls(), 1);
  EXPECT_FALSE(transport->hasListeners());
}

}  // namespace
}  // namespace zentik
