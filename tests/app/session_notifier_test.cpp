// The session in the provider graph: the real scoreboard and connector with
// the serial boundary faked, virtual time (the wall clock stepped as a day
// of training would), and real journal files in a temporary folder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/protocol/hub_frame.h"
#include "app/service/scoreboard.h"
#include "app/service/settings.h"
#include "app/service/shot_sound.h"
#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"
#include "app/session/session_notifier.h"
#include "tests/app/session/read_only_folder.h"
#include "tests/support/fake_link.h"
#include "tests/support/memory_preferences_store.h"
#include "tests/support/scoreboard_root.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using testing::MemoryPreferencesStore;

// Runs the session inside the real provider graph, from a frame pushed into a fake transport
// through connector and scoreboard to a journal file on disk. The fixture starts a run before each
// test, and a test restarts the program with endRun() and startRun(). The settings store, the
// fakes and the folder outlive a run while the provider container does not, so what a new run
// knows has to come from the store or the journals. The wall clock is stepped between runs to make
// a session old or place it in the future.
std::vector<std::int64_t> countsOf(const std::vector<JournalEntry>& entries) {
  std::vector<std::int64_t> out;
  for (const auto& e : entries) out.push_back(e.count);
  return out;
}

std::vector<std::int64_t> countsOf(const AppendLog<JournalEntry>& shots) {
  return countsOf(std::vector<JournalEntry>(shots.begin(), shots.end()));
}

// Ends the run in TearDown() too, so a test may leave one open.
class Session : public testing::VirtualTimeTest {
 protected:
  void SetUp() override { startRun(); }
  void TearDown() override { endRun(); }

  // One run of the program over the same folder and settings.
  void startRun(std::filesystem::path folder = {}) {
    // A new container for each run, given the same store, fakes and folder, stands for a fresh
    // process on the same machine. An empty folder argument means the fixture's own.
    root = std::make_unique<ProviderContainer>(std::vector<Override>{
        preferencesProvider.overrideWithValue(store),
        discoverPortsProvider.overrideWithValue(testing::discoverWith(discovery)),
        createTransportProvider.overrideWithValue(testing::createWith(transports)),
        shotSoundProvider.overrideWithValue(std::make_shared<testing::SilentSound>()),
        sessionsFolderProvider.overrideWithValue(folder.empty() ? sessions : folder),
    });
    root->read(sessionProvider(firstLane));  // as the module does at start
    discovery->setPorts({hub});
    // Virtual time has to pass for the Hub to be found; frame() needs a transport that exists.
    clock.advance(1s);  // found and opened
  }
  void endRun() {
    // Tests that end the run themselves reach this a second time from TearDown().
    if (!root) return;
    transports->settle();
    root.reset();
    clock.flush();
  }

  void frame(std::uint32_t count, int raw = 5) {
    // Takes the transport made last, so after a restart the frame goes to the new run's
    // connection.
    transports->last()->push(encodeHubFrame(count, raw));
    clock.flush();
  }
  SessionState session() { return root->read(sessionProvider(firstLane)); }
  std::vector<JournalEntry> journal(const std::filesystem::path& path) {
    std::string error;
    auto read = readJournal(path, error);
    // A function that returns a value cannot use ASSERT, so a failed read is noted here and an
    // empty list returned.
    EXPECT_TRUE(read) << error;
    return read ? read->entries : std::vector<JournalEntry>{};
  }

  QTemporaryDir dir;
  // Initialised from dir and therefore declared after it. The folder itself is not created, which
  // lets a test see that no journal exists before the first shot.
  std::filesystem::path sessions = std::filesystem::path(dir.path().toStdString()) / "sessions";
  DiscoveredPort hub{"/dev/ttyACM0", "E1A2B3C4D5"};
  std::shared_ptr<MemoryPreferencesStore> store = std::make_shared<MemoryPreferencesStore>(settingsKeys());
  std::shared_ptr<testing::FakeDiscovery> discovery = std::make_shared<testing::FakeDiscovery>();
  std::shared_ptr<testing::FakeTransportFactory> transports = std::make_shared<testing::FakeTransportFactory>();
  // Declared last, so it is destroyed before the fakes and the store it was given.
  std::unique_ptr<ProviderContainer> root;
};

// The session has its own numbering and the scoreboard has another. Clear restarts the
// scoreboard's and leaves the session's alone.
TEST_F(Session, EachShotIsInTheJournalAsSoonAsItIsHandledAndClearDoesNotEndTheSession) {
  EXPECT_TRUE(session().shots.empty());
  EXPECT_EQ(session().journalPath, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(sessions)) << "no journal before the first shot";

  const struct {
    std::uint32_t count;
    int raw;
    bool clearBefore;
    std::vector<std::int64_t> journalled;
  } steps[] = {
      {0, 0, false, {}},            // keep-alive: no shot
      {7, 0, false, {7}},           // the first frame is a shot too
      {7, 0, false, {7}},           // a repeat is none
      {8, 9, false, {7, 8}},
      {9, 13, true, {7, 8, 9}},     // Clear: the shot leaves the screen, the session goes on
      {10, 2, false, {7, 8, 9, 10}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.count);
    if (step.clearBefore) root->readNotifier(scoreboardProvider(firstLane))->clearShot();
    frame(step.count, step.raw);
    // Before the burst has closed, before anything else has run.
    const auto path = session().journalPath;
    // After the keep-alive there is no journal yet, so there is no path to check.
    if (step.journalled.empty()) continue;
    ASSERT_TRUE(path);
    EXPECT_EQ(countsOf(journal(*path)), step.journalled);
    EXPECT_EQ(countsOf(session().shots), step.journalled);
  }
  const auto entries = journal(*session().journalPath);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[2].number, 3) << "the shot's number in the session, which Clear does not start again";
  EXPECT_EQ(entries[3].number, 4);
  EXPECT_EQ(entries[1].raw, 9);
  EXPECT_EQ(entries[1].hubSerial, "E1A2B3C4D5");
  // The times are equal because frame() flushes the virtual clock without advancing it, so no time
  // has passed since the first shot.
  EXPECT_EQ(entries[0].time.time, clock.wallNow()) << "the wall clock when the frame was handled";
  // Shots 9 and 10 came after Clear and are numbers 1 and 2 here, but 3 and 4 in the session.
  EXPECT_EQ(root->read(scoreboardProvider(firstLane)).shot->number, 2) << "the service alone still counts since Clear";

  // The raw values 0, 9, 13 and 2 all count, including those from before Clear. The one raw 0
  // gives the centre hit and the best ring of 0.
  const SessionStats stats = session().stats;
  EXPECT_EQ(stats.shots(), 4);
  EXPECT_EQ(stats.centreHits(), 1);
  EXPECT_EQ(stats.bestRing(), 0);
  EXPECT_EQ(stats.worstRing(), 4);
  EXPECT_EQ(stats.quarterHits(TargetQuarter::top), 1);  // ring 3 top
  EXPECT_EQ(stats.quarterHits(TargetQuarter::left), 1);  // ring 1 left
}

TEST_F(Session, ARestartWithinTheHourContinuesTheSessionAfterAnHourOrANewSessionANewOneBegins) {
  frame(1, 0);
  frame(2, 5);
  const auto first = session().journalPath.value();

  endRun();
  // The further second that startRun() lets pass still keeps the restart within the hour.
  clock.stepWallClock(59min);
  startRun();
  EXPECT_EQ(countsOf(session().shots), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(session().stats.centreHits(), 1);
  EXPECT_EQ(session().journalPath, first);
  frame(3, 5);
  EXPECT_EQ(countsOf(journal(first)), (std::vector<std::int64_t>{1, 2, 3}));

  endRun();
  // Counted from shot 3, which was fired after the first restart, and not from the beginning of
  // the session.
  clock.stepWallClock(1h);
  startRun();
  EXPECT_TRUE(session().shots.empty()) << "the last shot is an hour old";
  frame(4, 5);
  const auto second = session().journalPath.value();
  EXPECT_NE(second, first);
  EXPECT_EQ(countsOf(journal(second)), std::vector<std::int64_t>{4});

  // Ends the session in a running program. The shot on the screen belongs to the scoreboard and
  // stays.
  root->readNotifier(sessionProvider(firstLane))->startNewSession();
  EXPECT_TRUE(session().shots.empty());
  EXPECT_EQ(session().stats.shots(), 0);
  EXPECT_EQ(root->read(scoreboardProvider(firstLane)).shot->count, 4) << "the screen keeps its shot";
  frame(5, 5);
  const auto third = session().journalPath.value();
  EXPECT_NE(third, second);
  EXPECT_EQ(countsOf(journal(third)), std::vector<std::int64_t>{5});
  // Shots 4 and 5 are fired with no time between them, so the third journal needs a different name
  // that still sorts after the second.
  EXPECT_EQ(journalsIn(sessions), (std::vector<std::filesystem::path>{first, second, third}));
  // This run's scoreboard began at zero, so shots 4 and 5 are its numbers 1 and 2.
  EXPECT_EQ(root->read(scoreboardProvider(firstLane)).shot->number, 2) << "the screen's numbering is the scoreboard's";
}

TEST_F(Session, TheCurrentSessionIsChosenByItsLastShotAndBelongsToTheConnectedHub) {
  frame(1);
  frame(2);
  const auto first = session().journalPath.value();

  endRun();
  // The first session's last shot now lies about 90 minutes ahead, too far for it to be continued.
  clock.stepWallClock(-90min);
  startRun();
  EXPECT_TRUE(session().shots.empty()) << "the last session's shots lie in the future";
  frame(3);
  const auto second = session().journalPath.value();
  EXPECT_LT(second, first) << "named after its first shot, the earlier";

  endRun();
  // 90 minutes back and 50 forward leave the first session 40 minutes in the future, while the
  // second one's last shot is 50 minutes old and still within the hour.
  clock.stepWallClock(50min);  // the first session's last shot is 40 minutes ahead
  startRun();
  EXPECT_EQ(countsOf(session().shots), std::vector<std::int64_t>{3});
  EXPECT_EQ(session().journalPath, second);

  endRun();
  hub = {"/dev/ttyACM1", "F9E8D7C6B5"};
  // The port must be replaced before the run starts; otherwise the scan would find the previous
  // Hub first and continue its session.
  discovery->setPorts({hub});  // for the scan at start
  startRun();
  EXPECT_TRUE(session().shots.empty()) << "the session of another Hub";
  frame(4);
  EXPECT_EQ(countsOf(journal(*session().journalPath)), std::vector<std::int64_t>{4});
  EXPECT_EQ(journalsIn(sessions).size(), 3u);
}

TEST_F(Session, ShotsAJournalCannotTakeAreHeldAndWrittenByTheRetryTimerOnceItCan) {
  const struct {
    const char* what;
    std::function<std::filesystem::path(const std::filesystem::path&)> prepare;
  } cases[] = {
      {"a read-only folder",
       [](const std::filesystem::path& base) {
         std::filesystem::create_directories(base / "sessions");
         return base / "sessions";
       }},
      {"a file where the folder should be",
       [](const std::filesystem::path& base) {
         std::ofstream(base / "blocked") << "x";
         return base / "blocked" / "sessions";
       }},
  };
  // SetUp() has already started a run on the default folder. It is ended so that each case can
  // start one on its own.
  endRun();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir base;
    const std::filesystem::path folder = c.prepare(base.path().toStdString());
    // Held in an optional so that the write protection can be lifted in the middle of the test,
    // while the run goes on.
    std::optional<testing::ReadOnlyFolder> readOnly;
    if (std::string(c.what) == "a read-only folder") readOnly.emplace(folder);

    startRun(folder);
    // The number of timers before anything is held, for comparison after recovery.
    const std::size_t idleTimers = clock.activeTimerCount();
    std::vector<std::size_t> unsaved;
    // Follows the count of held shots alone, so a retry that changes nothing adds no entry to the
    // list.
    auto sub = root->listenSelected(
        sessionProvider(firstLane), [](const SessionState& s) { return s.unsavedShots; },
        [&unsaved](std::size_t, std::size_t n) { unsaved.push_back(n); });
    ::testing::internal::CaptureStderr();
    for (std::uint32_t count = 1; count <= 3; ++count) frame(count, 5);
    EXPECT_EQ(root->read(scoreboardProvider(firstLane)).link, HubLink::live);
    // Three retries pass without success. The list still ends at 3, and stderr has one line in
    // total for three shots and three retries.
    clock.advance(SessionNotifier::retryEvery * 3);
    std::string said = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(unsaved, (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("zentik: cannot write the session journal"), std::string::npos) << said;
    EXPECT_EQ(root->read(scoreboardProvider(firstLane)).shot->number, 3) << "the scoreboard goes on";
    EXPECT_EQ(session().stats.shots(), 3) << "and so do the numbers";

    // Writable again: the next retry writes them, without a shot.
    readOnly.reset();
    // In the read-only case there is no such file, and remove() then just returns false.
    std::filesystem::remove(base.path().toStdString() + "/blocked");
    ::testing::internal::CaptureStderr();
    // No frame is pushed here, so the retry timer alone must write the three shots and bring the
    // count to 0.
    clock.advance(SessionNotifier::retryEvery);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(unsaved, (std::vector<std::size_t>{1, 2, 3, 0}));
    EXPECT_EQ(session().journalTrouble, std::nullopt);
    EXPECT_EQ(countsOf(journal(session().journalPath.value())), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_NE(said.find("no shot was lost"), std::string::npos) << said;
    EXPECT_EQ(clock.activeTimerCount(), idleTimers) << "no retry timer while nothing is held";
    // The listener refers to a variable local to this pass, so it is cancelled before that goes
    // out of scope.
    sub.cancel();
    // Ends the run while its temporary folder still exists; the next case has another.
    endRun();
  }
}

TEST_F(Session, TheSeriesFollowTheSeriesSizeSetting) {
  for (std::uint32_t count = 1; count <= 12; ++count) frame(count, 0);
  EXPECT_EQ(session().stats.seriesCount(), 2u);  // 10 and 2
  // Changing the setting must reach the session in the running program, where the shots already
  // fired are divided again.
  root->readNotifier(settingsProvider)->setSeriesSize(5);
  EXPECT_EQ(session().stats.seriesSize(), 5);
  EXPECT_EQ(session().stats.seriesCount(), 3u);  // 5, 5 and 2
  // After the restart the size comes from the settings store and the twelve shots from the
  // journal; together they give 5, 5 and 2 again.
  endRun();
  startRun();
  EXPECT_EQ(session().stats.seriesSize(), 5) << "the size is a setting, kept across runs";
  EXPECT_EQ(session().stats.seriesCount(), 3u);
}

}  // namespace
}  // namespace zentik
