/*
 * Runs several Hubs through the lanes, sessions, journals and sounds on virtual time, with only
 * discovery and the serial transports faked. A test changes what discovery finds, pushes frames
 * through a port that is open, flushes the clock so the effects settle, and reads the state back
 * by lane number. A frame can only be sent once a lane has opened the port, so finding the Hub
 * comes first. Two table tests at the end check the chime rule and the reading of stored lanes
 * without any Hub.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/session/journal_reader.h"
#include "tests/app/lanes_fixture.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;
using testing::Lanes;
using testing::MemoryPreferencesStore;

TEST_F(Lanes, EachHubGetsALaneOfItsOwnOnceTheFirstIsAcceptedAndTheirShotsAndJournalsStayApart) {
  present({hubA, hubB, hubC});
  ASSERT_EQ(lanes().size(), 1u) << "no second lane while lane 1 may still take any of them";
  EXPECT_EQ(lane(1).port, hubA);

  // Finding a port is not enough for further lanes: they come only after a valid frame has made
  // lane 1 accept its Hub.
  frame(hubA, 7, 0);  // lane 1 accepts its Hub; the others get lanes
  clock.flush();
  ASSERT_EQ(lanes().size(), 3u);
  EXPECT_EQ(lanes()[1].hubSerial, "ZH-B");
  EXPECT_EQ(lanes()[2].hubSerial, "ZH-C");
  EXPECT_EQ(lanes()[2].name, "Lane 3");
  EXPECT_EQ(lane(2).port, hubB);
  EXPECT_EQ(lane(3).port, hubC);

  // A Hub's count need not start at 1. The first frame heard is one shot whatever its count, so 40
  // and 41 make two shots in lane 2's session.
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
  // Stops the test before the optional paths are dereferenced below.
  ASSERT_TRUE(session(1).journalPath && session(2).journalPath && session(3).journalPath);
  EXPECT_NE(*session(1).journalPath, *session(2).journalPath);
  EXPECT_NE(*session(2).journalPath, *session(3).journalPath);
  std::string error;
  const auto journal = readJournal(*session(2).journalPath, error);
  ASSERT_TRUE(journal) << error;
  ASSERT_EQ(journal->entries.size(), 2u);
  // The journal keeps the Hub's own count, 40, and not the shot's place in the session.
  EXPECT_EQ(journal->entries[0].count, 40);
  EXPECT_EQ(journal->entries[1].hubSerial, "ZH-B");

  // One Hub unplugged: its lane says so, the others go on.
  discovery->setPorts({hubA, hubC});
  // Discovery is changed before the disconnect; otherwise the search that follows could find B
  // again at once.
  transportOf(hubB)->disconnect();
  clock.flush();
  EXPECT_EQ(lane(2).link, HubLink::searching);
  EXPECT_EQ(lane(1).link, HubLink::live);
  frame(hubC, 4, 3);
  EXPECT_EQ(lane(3).shot->raw, 3);
  // Time enough for the empty lane to go on searching while A and C are still being found. Lane 2
  // is bound to ZH-B's serial and must leave them alone.
  clock.advance(5s);
  EXPECT_EQ(lane(2).link, HubLink::searching) << "no other lane's Hub is taken by the empty lane";

  // Back in: the same lane, not a new one.
  present({hubA, hubB, hubC});
  EXPECT_EQ(lane(2).port, hubB);
  EXPECT_EQ(lanes().size(), 3u);
}

// A device with the Hub's USB identity that is no Hub gets a lane that is
// never shown, and no second one: its tile would be a dead end.
TEST_F(Lanes, ADeviceThatOnlyLooksLikeAHubGetsNoLaneOnScreen) {
  const DiscoveredPort foreign{"/dev/ttyACM5", "LOOKALIKE"};
  present({hubA, foreign});
  frame(hubA, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  // The lane exists in the settings but has not been accepted, and shownLanes() leaves it out.
  // That is why the two counts differ by one.
  EXPECT_FALSE(lanes()[1].accepted);
  EXPECT_EQ(shownLanes(lanes()).size(), 1u);
  for (int i = 0; i < 3; ++i) {
    // Bytes that are no Hub frame. The gap after them ends the burst, so the three rounds are
    // judged separately and not as one long run of bytes.
    transportOf(foreign)->push(Bytes{1, 2, 3});
    clock.flush();
    clock.advance(hubFrameGap);
  }
  EXPECT_TRUE(lane(2).foreignDeviceAttached);
  clock.advance(5s);
  // A repeated notice for the same port must find the lane already made for this device, or
  // further hidden lanes would pile up.
  arrival("/dev/ttyACM5");
  clock.flush();
  EXPECT_EQ(lanes().size(), 2u) << "no lane again for it";
  EXPECT_EQ(shownLanes(lanes()).size(), 1u);

  // A real Hub that answers is shown from its first frame.
  present({hubA, foreign, hubB});
  arrival("/dev/ttyACM1");
  clock.flush();
  ASSERT_EQ(lanes().size(), 3u);
  frame(hubB, 1);
  EXPECT_TRUE(lanes()[2].accepted);
  // Lanes 1 and 3 are shown; lane 2 still belongs to the foreign device and stays hidden.
  EXPECT_EQ(shownLanes(lanes()).size(), 2u);
}

TEST_F(Lanes, LanesAreRememberedAcrossRunsWhicheverHubIsFoundFirst) {
  present({hubA, hubB});
  frame(hubA, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  // The restart replaces the container and the transports but keeps `store`, so what the second
  // run knows of the lanes comes from the saved settings.
  stop();

  discovery->setPorts({hubB});  // lane 1's Hub is not there: lane 1 does not take B
  start();
  ASSERT_EQ(lanes().size(), 2u);
  clock.advance(1s);
  EXPECT_EQ(lane(1).link, HubLink::searching);
  EXPECT_EQ(lane(2).port, hubB);
  // B is listed first on purpose: the lanes are matched by serial, not by the order in which the
  // Hubs are found.
  present({hubB, hubA});
  EXPECT_EQ(lane(1).port, hubA);
  EXPECT_EQ(lanes().size(), 2u);
}

TEST_F(Lanes, WithOneLaneAnyHubIsTakenAndNoSecondLaneComesOfIt) {
  // start() keeps a store that is already set, so the restart below reads this one, with a
  // remembered serial that matches no Hub present.
  store = std::make_shared<MemoryPreferencesStore>(
      settingsKeys(), std::map<std::string, MemoryPreferencesStore::Value>{{"preferredHubSerial", std::string("OLD")}});
  stop();
  start();
  present({hubB});  // not the remembered Hub, but the only one: as ever, lane 1 takes it
  frame(hubB, 1);
  EXPECT_EQ(lane(1).link, HubLink::live);
  EXPECT_EQ(lanes().size(), 1u);
  // The Hub that was taken replaces "OLD" as the remembered one.
  EXPECT_EQ(root->read(settingsProvider).preferredHubSerial, "ZH-B");
}

TEST_F(Lanes, AHubPluggedInWhileEveryLaneIsConnectedGetsItsLaneOnTheArrivalNotice) {
  present({hubA});
  frame(hubA, 1);
  ASSERT_EQ(lanes().size(), 1u);
  // Only the list of ports is changed and no time passes, so the new lane has to come from the
  // arrival notice and not from a timed scan.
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
  // One entry, although two Hubs connected and one has gone: the callback reports changes in
  // whether any lane has a Hub, not single connections.
  EXPECT_EQ(presence, std::vector<bool>{true}) << "lane 2 still has its Hub";
  discovery->setPorts({});
  transportOf(hubB)->disconnect();
  clock.flush();
  EXPECT_EQ(presence, (std::vector<bool>{true, false}));
}

TEST_F(Lanes, JournalsNameTheirLaneAndShooterAndANewShooterBeginsANewSession) {
  present({hubA});
  frame(hubA, 1);
  std::string error;
  const auto lone = readJournal(*session(1).journalPath, error);
  ASSERT_TRUE(lone) << error;
  EXPECT_TRUE(lone->labels.empty()) << "a lone lane without a shooter writes its journals as ever";

  present({hubA, hubB});
  arrival("/dev/ttyACM1");
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  frame(hubB, 5);
  frame(hubB, 6);
  // Kept from before the shooter changes, to show that Anna's shots go to another file.
  const auto first = *session(2).journalPath;
  auto settings = root->readNotifier(settingsProvider);
  // setLane() takes a whole lane, so the current one is copied and a single field changed. `two`
  // is used again for the name below and still carries the shooter, which leaves the name as the
  // only difference.
  LaneConfig two = lanes()[1];
  two.shooter = "Anna";
  settings->setLane(two);
  clock.flush();
  frame(hubB, 7);
  ASSERT_EQ(session(2).shots.size(), 1u) << "Anna's session begins with her shot";
  ASSERT_NE(*session(2).journalPath, first);
  two.name = "Nord";
  settings->setLane(two);
  clock.flush();
  frame(hubB, 8);
  EXPECT_EQ(session(2).shots.size(), 2u) << "a new name is not a new session";
  const auto journal = readJournal(*session(2).journalPath, error);
  ASSERT_TRUE(journal) << error;
  ASSERT_TRUE(journal->lane());
  // The session began under the name "Lane 2" and was renamed after its first shot, yet both the
  // journal and the session give the later name.
  EXPECT_EQ(*journal->lane(), (LaneLabel{2, "Nord", "Anna"}));
  EXPECT_EQ(session(2).lane, (LaneLabel{2, "Nord", "Anna"}));
  EXPECT_EQ(session(1).lane, (LaneLabel{1, "Lane 1", ""})) << "with two lanes, lane 1's journal names it too";
}

TEST_F(Lanes, InTheGridOnlyALaneWhoseSoundIsOnChimesAndTheFollowedLaneChimesAsTheSoundSettingSays) {
  present({hubA, hubB});
  frame(hubA, 1);
  clock.flush();
  ASSERT_EQ(lanes().size(), 2u);
  frame(hubB, 1);  // live from here: the next centre hit would chime
  // Raw 0 is a centre hit, the kind that chimes, so the silence is down to the lane's sound being
  // off.
  frame(hubB, 2, 0);
  EXPECT_EQ(sound->plays, 0) << "the grid is silent until asked";
  LaneConfig two = lanes()[1];
  two.soundOn = true;
  root->readNotifier(settingsProvider)->setLane(two);
  frame(hubB, 3, 0);
  EXPECT_EQ(sound->plays, 1);
  frame(hubA, 2, 0);
  EXPECT_EQ(sound->plays, 1) << "lane 1's sound is off";
  // Following a lane overrides the lanes' own switches: lane 1 chimes with its sound off, and lane
  // 2 falls silent with its sound on.
  root->readNotifier(followedLaneProvider)->follow(1);
  frame(hubA, 3, 0);
  EXPECT_EQ(sound->plays, 2) << "the lane followed chimes";
  frame(hubB, 4, 0);
  EXPECT_EQ(sound->plays, 2) << "not the one behind it";
}

TEST(LaneSound, ChimesFollowTheLaneOnScreenAndTheGridStaysSilentUntilAsked) {
  // Default settings hold one lane, for which the general sound setting decides alone.
  Settings one;
  Settings several;
  several.lanes.push_back({.number = 2, .name = "Lane 2", .shooter = {}, .hubSerial = "B", .soundOn = true});
  several.lanes.push_back({.number = 3, .name = "Lane 3", .shooter = {}, .hubSerial = "C"});
  // Lane 2's own sound is still on in this copy, so the muted cases show that the general setting
  // outranks it.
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
      {.number = 3, .name = "Lane 3", .shooter = "", .hubSerial = "C", .soundOn = false, .accepted = false},
  };
  // The round trip covers a tab and quotes in a name, a missing shooter and a lane not yet
  // accepted.
  EXPECT_EQ(lanesFromText(lanesText(lanes), "A"), lanes);

  // What remains when nothing else can be used: lane 1 under its default name, on the remembered
  // Hub if there is one.
  const auto only = [](std::optional<std::string> serial) {
    return std::vector<LaneConfig>{{.number = 1, .name = "Lane 1", .shooter = {}, .hubSerial = serial}};
  };
  // Lane 1 is in every result, and its Hub comes from the remembered serial, so a stored "X" gives
  // way to "A". Of lanes 3 and 2 both on Hub B, 2 is kept though it is written second; of two
  // entries numbered 2, the one written first is kept. Numbers 0, 2.5 and the string "4" are
  // dropped. A lane without a name is called by its number, as in "Lane 2".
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
