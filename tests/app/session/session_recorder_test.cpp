// What makes a session: continuing after a restart within the hour, a new
// one after an hour or on request, and a journal that cannot be written.

#include <gtest/gtest.h>

#include "app/session/journal_reader.h"
#include "app/session/session_folder.h"
#include "app/session/session_recorder.h"
#include "tests/app/session/temp_folder.h"

namespace zentik {
namespace {

using namespace std::chrono;

// Drives the recorder against real files in temporary folders and compares two views of a session:
// the shots it holds in memory and the journal read back from disk. A test makes a recorder, calls
// resume() with the time of the restart, then records shots; destroying the recorder ends that run
// and frees its journal for the next one. Times are passed in as offsets from this instant, so no
// test waits for a real clock. Shots are told apart by their counts, which is why the tests give
// them distinct ones.
const WallTime start = WallTime(sys_days{2026y / 3 / 14} + hours{10});

// The count also fills the entry's other number, so one argument identifies a shot. The time is
// cut to whole milliseconds, the precision the journal's text keeps, and cast back because the
// clock's own unit may be finer. The offset is fixed at 60 minutes, so nothing here depends on the
// time zone of the machine.
JournalEntry shotAt(WallTime time, std::int64_t count, int raw = 5, std::string hub = "E1") {
  return {count, count, {time_point_cast<WallTime::duration>(floor<milliseconds>(time)), minutes{60}}, raw, hub};
}

// Copies the counts out of the log, so that a mismatch prints as a plain list of numbers.
std::vector<std::int64_t> counts(const AppendLog<JournalEntry>& shots) {
  std::vector<std::int64_t> out;
  for (const auto& e : shots) out.push_back(e.count);
  return out;
}

// An unreadable journal gives an empty list and its error is dropped, so compare with a list that
// is not empty when the file has to be readable.
std::vector<std::int64_t> countsIn(const std::filesystem::path& path) {
  std::string error;
  std::vector<std::int64_t> out;
  if (auto read = readJournal(path, error)) {
    for (const auto& e : read->entries) out.push_back(e.count);
  }
  return out;
}

class SessionRecorderTest : public ::testing::Test {
 protected:
  // Recorders made here share the fixture's folder, so a later one finds the journals of an
  // earlier one. The callback holds the fixture's pointer and collects the reported lines in
  // reports.
  std::unique_ptr<SessionRecorder> recorder(int seriesSize = 10) {
    return std::make_unique<SessionRecorder>(folder.path(), seriesSize,
                                             [this](const std::string& line) { reports.push_back(line); });
  }
  // One run of the program: shots at the given times, then the end.
  void run(const std::vector<WallTime>& times, std::int64_t firstCount) {
    // The recorder is local, so returning from run() ends it and releases the journal. The list of
    // times must not be empty, as resume() gets its first element.
    auto r = recorder();
    r->resume(times.front());
    std::int64_t count = firstCount;
    for (auto t : times) r->record(shotAt(t, count++));
  }

  // Recorders made in a test body are destroyed before the fixture, so their journals are closed
  // by the time this folder is removed.
  testing::TempFolder folder;
  std::vector<std::string> reports;
};

// The limits are tried from both sides: 59 minutes continues and exactly an hour does not.
// Backwards the tolerance of a restart is much smaller, two minutes being accepted and half an
// hour refused.
TEST_F(SessionRecorderTest, ARestartTakesUpTheLastJournalOnlyWhileItsLastShotIsLessThanAnHourAway) {
  const struct {
    const char* what;
    Duration sinceLastShot;  // negative: the clock was set back since
    bool continues;
  } cases[] = {
      {"a minute later", minutes{1}, true},
      {"59 minutes later", minutes{59}, true},
      {"an hour later", hours{1}, false},
      {"a day later", hours{24}, false},
      {"the clock set back two minutes", -minutes{2}, true},
      {"the clock set back half an hour", -minutes{30}, false},
      {"the clock set back two hours", -hours{2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, otherwise the journals of an earlier case would be candidates for
    // the restart in the next.
    testing::TempFolder own;
    // The span is measured from this second shot, not from the first. In the case of 59 minutes
    // the restart comes 64 minutes after the session began and still continues it.
    const auto last = start + minutes{5};
    {
      // The inner block ends the first recorder before the next one starts; a journal still held
      // could not be taken up.
      SessionRecorder first(own.path(), 10, [](const std::string&) {});
      first.resume(start);
      first.record(shotAt(start, 7));
      // Raw 0 is a centre hit and the raw 5 before it is not, so a continued session has exactly
      // one.
      first.record(shotAt(last, 8, 0));
    }
    SessionRecorder next(own.path(), 10, [](const std::string&) {});
    next.resume(last + c.sinceLastShot);
    using Counts = std::vector<std::int64_t>;
    EXPECT_EQ(counts(next.shots()), (c.continues ? Counts{7, 8} : Counts{}));
    // The statistics have to be rebuilt from the journal, since the new recorder has seen no shot
    // of its own yet.
    EXPECT_EQ(next.stats().centreHits(), c.continues ? 1 : 0);
    EXPECT_EQ(next.journalPath().has_value(), c.continues);

    // In a session not continued, journalPath() has no value until this shot, which begins the
    // second file. A continued session appends to the first file instead.
    next.record(shotAt(last + c.sinceLastShot, 9));
    const auto journals = journalsIn(own.path());
    ASSERT_EQ(journals.size(), c.continues ? 1u : 2u);
    EXPECT_EQ(countsIn(*next.journalPath()), (c.continues ? Counts{7, 8, 9} : Counts{9}));
  }
}

// The choice goes by the time of the last shot and not by file name, which follows the first shot.
// In the second case the newer session has the older name: its last shot is 5 minutes before the
// restart, while the other session's is 75 minutes ahead.
TEST_F(SessionRecorderTest, TheJournalWithTheLatestLastShotIsTakenUpAndOneInTheFutureNever) {
  // Each case: runs of the program, in the order they happened, each with
  // its clock's shot times; then a restart, and the counts it takes up.
  using Counts = std::vector<std::int64_t>;
  const struct {
    const char* what;
    std::vector<std::vector<WallTime>> runs;
    WallTime restart;
    Counts takenUp;
  } cases[] = {
      {"yesterday's session, then this morning's",
       {{start - hours{30}}, {start, start + minutes{10}}}, start + minutes{20}, {10, 11}},
      {"the clock set back 90 minutes after a session: the one begun since, with the older name",
       {{start, start + minutes{30}}, {start - minutes{60}, start - minutes{50}}}, start - minutes{45}, {10, 11}},
      {"the clock set back 65 minutes, and shooting until the first session's last shot is 50 minutes ahead",
       {{start, start + minutes{30}}, {start - minutes{35}, start - minutes{25}}}, start - minutes{20}, {10, 11}},
      {"only a session 40 minutes in the future: not taken up",
       {{start, start + minutes{30}}}, start - minutes{10}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder own;
    // The first run counts from 1 and a later one from 10, so a result of 10, 11 names the second
    // run as the one taken up.
    std::int64_t first = 1;
    for (const auto& times : c.runs) {
      SessionRecorder r(own.path(), 10, [](const std::string&) {});
      // A later run must begin a session of its own here. With the clock set back 65 minutes, this
      // run starts at start - 35 min while the earlier last shot is at start + 30 min, too far
      // ahead to continue.
      r.resume(times.front());
      std::int64_t count = first;
      for (auto t : times) r.record(shotAt(t, count++));
      first = 10;
    }
    SessionRecorder r(own.path(), 10, [](const std::string&) {});
    // In the third case the restart is at start - 20 min: the first session ends 50 minutes ahead
    // and the second ended 5 minutes ago, so the second is taken. In the last case the sole
    // candidate lies 40 minutes ahead, and the recorder starts empty.
    r.resume(c.restart);
    EXPECT_EQ(counts(r.shots()), c.takenUp);
  }
}

// The Hub may become known only after resume(), so the first choice is provisional and
// hubConnected() can replace it. A journal held by a living recorder is passed over by the others.
TEST_F(SessionRecorderTest, ASessionBelongsToOneHubAndOneRecorderAtATime) {
  // Two programs in one data folder: the second finds the first's journal
  // held and its Hub's own journal free.
  run({start}, 1);  // Hub A's session
  {
    auto b = recorder();
    // Without a Hub this takes up the session just written for E1, and the connection of B on the
    // next line has to drop it again.
    b->resume(start + minutes{1});
    b->hubConnected("B", start + minutes{1});
    EXPECT_TRUE(b->shots().empty()) << "Hub A's session is not Hub B's";
    b->record(shotAt(start + minutes{1}, 100, 5, "B"));
  }
  // The block above has ended its recorder, so the journals of both Hubs are free at this point.
  auto a = recorder();
  a->resume(start + minutes{2});
  EXPECT_EQ(counts(a->shots()), (std::vector<std::int64_t>{100})) << "before its Hub is known: the latest";
  // Switching to E1's journal must also let go of B's, because the second recorder takes that one
  // up further down.
  a->hubConnected("E1", start + minutes{2});
  EXPECT_EQ(counts(a->shots()), (std::vector<std::int64_t>{1})) << "then its Hub's own";

  // This shot makes E1's session the latest, at two minutes against B's one. The next recorder
  // would therefore choose it if it were not held.
  a->record(shotAt(start + minutes{2}, 2));

  auto b = recorder();
  b->resume(start + minutes{3});
  EXPECT_EQ(counts(b->shots()), (std::vector<std::int64_t>{100})) << "the latest, Hub A's, is held by the other";
  b->record(shotAt(start + minutes{3}, 101, 5, "B"));
  // Both recorders write in turn to the same folder, and the files are compared below to show that
  // neither shot went into the other's journal.
  a->record(shotAt(start + minutes{3}, 3));

  auto third = recorder();
  third->resume(start + minutes{4});
  EXPECT_TRUE(third->shots().empty()) << "both journals are held";
  // B's own session is recent enough to continue but is held, so this shot begins a third file
  // rather than joining it.
  third->record(shotAt(start + minutes{4}, 200, 5, "B"));
  EXPECT_EQ(journalsIn(folder.path()).size(), 3u);
  EXPECT_EQ(countsIn(*a->journalPath()), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(countsIn(*b->journalPath()), (std::vector<std::int64_t>{100, 101}));
  EXPECT_EQ(countsIn(*third->journalPath()), (std::vector<std::int64_t>{200}));

  // A shot of another Hub ends the session even in a running program.
  a->record(shotAt(start + minutes{5}, 300, 5, "C"));
  // The Hub named in the shot itself decides here; no hubConnected() call came before it.
  EXPECT_EQ(counts(a->shots()), (std::vector<std::int64_t>{300}));
}

// A running program tolerates more than a restart does: with the clock set back half an hour the
// session goes on, whereas a restart in the same position begins a new one.
TEST_F(SessionRecorderTest, AShotAnHourFromTheLastBeginsANewSessionInARunningProgram) {
  const struct {
    const char* what;
    Duration afterLastShot;  // negative: the clock was set back in between
    bool continues;
  } cases[] = {
      {"59 minutes later", minutes{59}, true},
      {"an hour later", hours{1}, false},
      {"the clock set back half an hour", -minutes{30}, true},
      {"the clock set back two hours", -hours{2}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempFolder own;
    SessionRecorder r(own.path(), 10, [](const std::string&) {});
    r.resume(start);
    r.record(shotAt(start, 1));
    r.record(shotAt(start + minutes{1}, 2));
    // Copied before the third shot, which may move the recorder to another file.
    const auto firstJournal = r.journalPath();
    // The first shot is at start and the second a minute later, so the case of 59 minutes puts
    // this one a full hour after the first. It still continues, because the gap to the last shot
    // is what counts.
    r.record(shotAt(start + minutes{1} + c.afterLastShot, 3));
    using Counts = std::vector<std::int64_t>;
    EXPECT_EQ(counts(r.shots()), (c.continues ? Counts{1, 2, 3} : Counts{3}));
    EXPECT_EQ(r.stats().shots(), c.continues ? 3 : 1);
    // Both optionals are dereferenced below, so the test stops here if either is empty.
    ASSERT_TRUE(firstJournal && r.journalPath());
    EXPECT_EQ(*firstJournal == *r.journalPath(), c.continues);
    EXPECT_EQ(countsIn(*r.journalPath()), (c.continues ? Counts{1, 2, 3} : Counts{3}));
    EXPECT_EQ(journalsIn(own.path()).size(), c.continues ? 1u : 2u);
  }
}

// startNew() empties the shots and statistics at once, but the new file waits for a shot. The old
// journal keeps what it had.
TEST_F(SessionRecorderTest, ANewSessionOnRequestStartsEmptyAndItsFirstShotBeginsAJournal) {
  auto r = recorder();
  r->resume(start);
  r->record(shotAt(start, 1));
  const auto firstJournal = r->journalPath();
  r->startNew();
  EXPECT_TRUE(r->shots().empty());
  EXPECT_EQ(r->stats().shots(), 0);
  EXPECT_EQ(r->journalPath(), std::nullopt) << "no journal for a session without shots";
  r->record(shotAt(start, 2));  // within the same second: a name of its own
  ASSERT_TRUE(r->journalPath());
  EXPECT_NE(*r->journalPath(), *firstJournal);
  EXPECT_EQ(countsIn(*firstJournal), std::vector<std::int64_t>{1});
  EXPECT_EQ(countsIn(*r->journalPath()), std::vector<std::int64_t>{2});

  // And a restart takes up the new one.
  r.reset();
  auto again = recorder();
  // Both journals end with a shot at the very same time, so their last shots cannot decide between
  // them. The session begun later has to win.
  again->resume(start + minutes{1});
  EXPECT_EQ(counts(again->shots()), std::vector<std::int64_t>{2});
}

TEST_F(SessionRecorderTest, ShotsTheJournalCannotTakeAreHeldInOrderAndWrittenOnceItCan) {
  // The sessions' folder cannot be made while a file stands in its place.
  const auto sessions = folder / "sessions";
  // An empty file at the folder's path makes creating the folder fail without touching
  // permissions.
  auto block = [&] { testing::writeFile(sessions, ""); };
  auto unblock = [&] { std::filesystem::remove(sessions); };
  // The recorder gets the subfolder and not the temporary folder itself, which already exists and
  // so could not be blocked this way.
  SessionRecorder r(sessions, 10, [this](const std::string& line) { reports.push_back(line); });
  r.resume(start);
  std::int64_t count = 0;
  // The count runs on across calls, and each shot comes one second after the one before. Raw 0
  // makes each a centre hit, so the statistics can be checked against the number of shots.
  auto shoot = [&](int n) {
    for (int i = 0; i < n; ++i, ++count) r.record(shotAt(start + seconds{count}, count + 1, 0));
  };
  block();
  shoot(2);
  EXPECT_EQ(r.unsavedShots(), 2u);
  ASSERT_TRUE(r.journalTrouble());
  // A blocked path must be told apart from a full disk.
  EXPECT_FALSE(r.journalTrouble()->diskFull);
  EXPECT_EQ(counts(r.shots()), (std::vector<std::int64_t>{1, 2})) << "the session goes on";
  EXPECT_EQ(r.stats().centreHits(), 2);
  // A failed retry returns false and keeps the held shots. It adds no report either, as the total
  // at the end shows.
  EXPECT_FALSE(r.retry()) << "nothing changed";
  unblock();
  EXPECT_TRUE(r.retry());
  EXPECT_EQ(r.unsavedShots(), 0u);
  EXPECT_EQ(r.journalTrouble(), std::nullopt);
  // Taken after the successful retry; the file must hold the two shots in the order they were
  // fired.
  const auto first = *r.journalPath();
  EXPECT_EQ(countsIn(first), (std::vector<std::int64_t>{1, 2}));

  // Two failed shots, a failed retry and a successful one give just two lines: repeated failures
  // within one outage are not reported again.
  EXPECT_EQ(reports.size(), 2u) << "the outage's start and end";
}

// The recorder is still running when its file disappears. On POSIX systems a write to a deleted
// but open file succeeds, so a successful write alone does not show that the journal still exists.
TEST_F(SessionRecorderTest, AJournalDeletedWhileShotsArriveIsMadeAgainWithEveryShotOfTheSession) {
  const auto sessions = folder / "sessions";
  for (const bool withFolder : {false, true}) {
    SCOPED_TRACE(withFolder ? "the folder deleted" : "the file deleted");
    SessionRecorder r(sessions, 10, [this](const std::string& line) { reports.push_back(line); });
    r.resume(start);
    r.record(shotAt(start, 1));
    r.record(shotAt(start + seconds{1}, 2));
    const auto path = *r.journalPath();
    std::filesystem::remove(path);
    if (withFolder) {
      std::error_code ec;
      // The error code keeps a refused deletion from throwing, so that the test can be skipped
      // with the reason.
      std::filesystem::remove_all(sessions, ec);
      // Windows keeps a folder that holds a file still open, deleted or not.
      if (ec) GTEST_SKIP() << "the folder cannot be deleted while the journal is open: " << ec.message();
    }
    // One shot has to bring back the whole session: the file is made again under the same name
    // with shots 1 and 2 from memory, followed by 3.
    r.record(shotAt(start + seconds{2}, 3));
    EXPECT_EQ(r.unsavedShots(), 0u);
    EXPECT_EQ(*r.journalPath(), path);
    EXPECT_EQ(countsIn(path), (std::vector<std::int64_t>{1, 2, 3}));
    r.record(shotAt(start + seconds{3}, 4));
    EXPECT_EQ(countsIn(path), (std::vector<std::int64_t>{1, 2, 3, 4})) << "and on in it";
    // The recorder is still alive here, so its session is ended before the folder goes. The second
    // pass then starts without any journal.
    r.startNew();
    std::filesystem::remove_all(sessions);
  }
}

TEST_F(SessionRecorderTest, DamagedLinesOfTheJournalTakenUpAreSkippedWithOneReport) {
  run({start, start + seconds{1}, start + seconds{2}}, 1);
  const auto path = journalsIn(folder.path()).front();
  std::string text = testing::fileText(path);
  // Flipping the lowest bit of the second line's fifth character keeps the length and the line
  // breaks, so the damage stays within that one line.
  text[text.find('\n') + 5] ^= 1;  // the second line changed
  testing::writeFile(path, text + "z1\t4\t4\t2026");  // and a last line cut short
  auto r = recorder();
  r->resume(start + minutes{1});
  EXPECT_EQ(counts(r->shots()), (std::vector<std::int64_t>{1, 3}));
  // Lines are numbered from 1, and both damaged ones go into a single report. Comparing the whole
  // list also shows that writing the journal in run() reported nothing.
  EXPECT_EQ(reports, std::vector<std::string>{"session journal " + pathText(path) + ": skipped 2 damaged lines (2, 4)"});
  // The file ends in the middle of a line. The new shot has to start on a line of its own; joined
  // to the broken one it would be lost with it.
  r->record(shotAt(start + minutes{1}, 5));
  EXPECT_EQ(countsIn(path), (std::vector<std::int64_t>{1, 3, 5}));
}

// The series are worked out again from the shots already held: 12 shots make 5, 5 and 2 at size 5,
// and one unfinished series at size 20.
TEST_F(SessionRecorderTest, TheSeriesAreCountedAgainWhenTheirSizeChanges) {
  auto r = recorder(5);
  r->resume(start);
  for (int i = 0; i < 12; ++i) r->record(shotAt(start + seconds{i}, i + 1, 0));
  EXPECT_EQ(r->stats().seriesCount(), 3u);
  r->setSeriesSize(20);
  EXPECT_EQ(r->stats().seriesSize(), 20);
  EXPECT_EQ(r->stats().seriesCount(), 1u);
  EXPECT_EQ(r->stats().series(0), (SeriesTotals{12, 0, 12}));
}

// The journal's lines by form, each label as "l1 <name>/<shooter>" and each
// shot as its count: what the file says, in its order.
std::vector<std::string> linesIn(const std::filesystem::path& path) {
  std::string error;
  std::vector<std::string> out;
  const auto read = readJournal(path, error);
  // A failure becomes a line of the result, so the failed comparison shows the reason.
  if (!read) return {"unreadable: " + error};
  std::size_t label = 0;
  // Runs one step past the last shot, so that a label written after it is still listed.
  for (std::size_t i = 0; i <= read->entries.size(); ++i) {
    // A label's "at" is the index of the shot it stands before. With shots 1, 2, 3 and a label at
    // 2, the label comes out between "2" and "3". Labels with the same index keep their order.
    for (; label < read->labels.size() && read->labels[label].at == i; ++label) {
      out.push_back("l1 " + read->labels[label].label.name + "/" + read->labels[label].label.shooter);
    }
    if (i < read->entries.size()) out.push_back(std::to_string(read->entries[i].count));
  }
  if (!read->skippedLines.empty()) out.push_back("damaged lines");
  return out;
}

using Lines = std::vector<std::string>;

// A label is kept as pending and goes into the file together with the next shot. Setting it twice
// in between leaves only the second to be written.
TEST_F(SessionRecorderTest, AJournalBeginsWithItsLanesLabelAndARenameIsWrittenBeforeTheNextShot) {
  auto r = recorder();
  r->setLane({3, "Lane 3", "Anna"});
  r->resume(start);
  EXPECT_EQ(r->lane(), (LaneLabel{3, "Lane 3", "Anna"}));
  EXPECT_TRUE(journalsIn(folder.path()).empty()) << "a label alone writes nothing";
  r->record(shotAt(start, 1));
  r->record(shotAt(start + seconds{1}, 2));
  const auto path = *r->journalPath();
  // Checks the raw bytes, as linesIn() shows what was parsed and not exactly how the file begins.
  EXPECT_TRUE(testing::fileText(path).starts_with(laneLine({3, "Lane 3", "Anna"}))) << "the file's first line";

  r->setLane({3, "Lane 3 left", "Anna"});
  r->setLane({3, "Left", "Anna"});
  EXPECT_EQ(linesIn(path), (Lines{"l1 Lane 3/Anna", "1", "2"})) << "nothing before the next shot";
  EXPECT_EQ(counts(r->shots()), (std::vector<std::int64_t>{1, 2})) << "the same session";
  EXPECT_EQ(r->lane(), (LaneLabel{3, "Left", "Anna"}));
  r->record(shotAt(start + seconds{2}, 3));
  // Equal to the label already in force, so shot 4 must follow shot 3 with no line between them.
  r->setLane({3, "Left", "Anna"});
  r->record(shotAt(start + seconds{3}, 4));
  EXPECT_EQ(linesIn(path), (Lines{"l1 Lane 3/Anna", "1", "2", "l1 Left/Anna", "3", "4"}))
      << "one line for the latest name, and none for the same name again";

  // A restart takes up the session with its latest label; the lane's label
  // set again is no change.
  r.reset();
  auto again = recorder();
  again->resume(start + minutes{1});
  EXPECT_EQ(again->lane(), (LaneLabel{3, "Left", "Anna"}));
  // The recorder has to compare with the label read from the journal; otherwise each restart would
  // add the same line again.
  again->setLane({3, "Left", "Anna"});
  again->record(shotAt(start + minutes{1}, 5));
  EXPECT_EQ(linesIn(path), (Lines{"l1 Lane 3/Anna", "1", "2", "l1 Left/Anna", "3", "4", "5"}));
  EXPECT_EQ(journalsIn(folder.path()).size(), 1u);
}

// A change of shooter ends a session, while a change of the lane's name alone does not.
TEST_F(SessionRecorderTest, ANewShooterBeginsANewSessionAndARestartContinuesOnlyTheSameShootersSession) {
  auto r = recorder();
  r->resume(start);
  r->setLane({1, "Lane 1", "Anna"});
  r->record(shotAt(start, 1));
  const auto annas = *r->journalPath();
  r->setLane({1, "Lane 1", "Ben"});
  EXPECT_TRUE(r->shots().empty());
  EXPECT_EQ(r->journalPath(), std::nullopt) << "no journal for a session without shots";
  EXPECT_EQ(r->lane(), (LaneLabel{1, "Lane 1", "Ben"}));
  r->record(shotAt(start + seconds{1}, 2));
  const auto bens = *r->journalPath();
  EXPECT_NE(bens, annas);
  EXPECT_EQ(linesIn(annas), (Lines{"l1 Lane 1/Anna", "1"}));
  EXPECT_EQ(linesIn(bens), (Lines{"l1 Lane 1/Ben", "2"}));
  r.reset();

  const struct {
    const char* what;
    LaneLabel lane;
    bool continues;
  } cases[] = {
      {"the same shooter", {1, "Lane 1", "Ben"}, true},
      {"the same shooter on a renamed lane", {1, "Bahn 1", "Ben"}, true},
      {"another shooter", {1, "Lane 1", "Anna"}, false},
      {"nobody named", {1, "Lane 1", ""}, false},
  };
  // No shot is recorded in this loop, so each pass meets the same two journals. The case of Anna
  // expects nothing even though a recent journal of hers is there too: Ben's is the later one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The lane may be known before or after the journals are searched, and both orders must lead
    // to the same session.
    for (const bool setFirst : {true, false}) {
      SCOPED_TRACE(setFirst ? "the lane set before resume()" : "the lane set after resume()");
      auto next = recorder();
      if (setFirst) next->setLane(c.lane);
      next->resume(start + minutes{1});
      if (!setFirst) next->setLane(c.lane);
      EXPECT_EQ(counts(next->shots()), (c.continues ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{}));
      // The label that was set wins over the one in the journal, also when the session is
      // continued under a new lane name.
      EXPECT_EQ(next->lane(), c.lane);
    }
  }
}

TEST_F(SessionRecorderTest, AJournalOfBeforeLabelsIsContinuedUnderTheLanesLabelWhenNobodyIsNamed) {
  // The name is built like the recorder's own, from the time of the first shot in UTC, here the
  // value of start.
  const auto path = folder / "session-20260314T100000Z.journal";
  const struct {
    const char* what;
    LaneLabel lane;
    Lines then;
  } cases[] = {
      {"nobody named", {1, "Lane 1", ""}, {"1", "l1 Lane 1/", "2"}},
      {"a shooter named", {1, "Lane 1", "Anna"}, {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes a journal with a shot line and no label, replacing whatever the case before left in
    // the same file.
    testing::writeFile(path, journalLine(shotAt(start, 1)));
    auto r = recorder();
    r->resume(start + minutes{1});
    EXPECT_EQ(r->lane(), std::nullopt) << "its journal names no lane";
    EXPECT_EQ(counts(r->shots()), std::vector<std::int64_t>{1});
    // With nobody named the session stays and the label is written before shot 2. With Anna named
    // the session ends, so shot 2 goes to another file and this one keeps its single line.
    r->setLane(c.lane);
    r->record(shotAt(start + minutes{1}, 2));
    EXPECT_EQ(linesIn(path), c.then);
    r.reset();
    // Removes a journal begun by this case, so that the next one finds only the file it writes
    // itself.
    for (const auto& other : journalsIn(folder.path())) {
      if (other != path) std::filesystem::remove(other);
    }
  }
}

// Labels have to be remembered with their positions among the shots, not just the latest one, or a
// journal written afresh would put shot 1 under the later name.
TEST_F(SessionRecorderTest, ARecreatedJournalAndHeldShotsCarryTheirLabelsInTheirPlaces) {
  const auto sessions = folder / "sessions";
  {
    SCOPED_TRACE("the journal deleted");
    SessionRecorder r(sessions, 10, [this](const std::string& line) { reports.push_back(line); });
    r.setLane({2, "Lane 2", "Anna"});
    r.resume(start);
    r.record(shotAt(start, 1));
    r.setLane({2, "Left", "Anna"});
    r.record(shotAt(start + seconds{1}, 2));
    const auto path = *r.journalPath();
    std::filesystem::remove(path);
    // The file is gone, so this shot causes both earlier shots and both labels to be written
    // again.
    r.record(shotAt(start + seconds{2}, 3));
    EXPECT_EQ(linesIn(path), (Lines{"l1 Lane 2/Anna", "1", "l1 Left/Anna", "2", "3"}));
    EXPECT_TRUE(testing::fileText(path).starts_with(laneLine({2, "Lane 2", "Anna"})));
    r.startNew();
    std::filesystem::remove_all(sessions);
  }
  {
    SCOPED_TRACE("the folder cannot be made");
    // The sessions' folder cannot be made while a file stands in its place.
    testing::writeFile(sessions, "");
    SessionRecorder r(sessions, 10, [this](const std::string& line) { reports.push_back(line); });
    r.resume(start);
    r.setLane({2, "Lane 2", "Anna"});
    r.record(shotAt(start, 1));
    r.setLane({2, "Left", "Anna"});
    r.record(shotAt(start + seconds{1}, 2));
    r.setLane({2, "Left", "Ben"});  // a new session, its shots held too
    r.record(shotAt(start + seconds{2}, 3));
    // Counts the held shots of both sessions: two of Anna's and one of Ben's.
    EXPECT_EQ(r.unsavedShots(), 3u);
    std::filesystem::remove(sessions);
    // A single retry has to write the ended session as well as the current one, each to its own
    // file.
    EXPECT_TRUE(r.retry());
    EXPECT_EQ(r.unsavedShots(), 0u);
    const auto journals = journalsIn(sessions);
    ASSERT_EQ(journals.size(), 2u);
    // The files are listed by name and so by first shot: Anna's at start, Ben's two seconds later.
    EXPECT_EQ(linesIn(journals[0]), (Lines{"l1 Lane 2/Anna", "1", "l1 Left/Anna", "2"}));
    EXPECT_EQ(linesIn(journals[1]), (Lines{"l1 Left/Ben", "3"}));
  }
}

// A Hub given to resume() narrows the search from the outset, with no provisional choice to
// correct later.
TEST_F(SessionRecorderTest, ALaneThatKnowsItsHubAtStartTakesUpOnlyThatHubsJournal) {
  run({start}, 1);  // Hub E1's session
  {
    auto b = recorder();
    b->resume(start + minutes{1});
    b->hubConnected("B", start + minutes{1});
    b->record(shotAt(start + minutes{1}, 100, 5, "B"));
  }
  const struct {
    std::optional<std::string> hub;
    std::vector<std::int64_t> takenUp;
  } cases[] = {{std::nullopt, {100}}, {"E1", {1}}, {"B", {100}}, {"C", {}}};
  // Nothing is recorded here and each recorder ends with its pass, so both journals stay unchanged
  // and free for the next case. E1 gets its own session although B's is later, and C, which has
  // none, gets nothing.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hub.value_or("no Hub"));
    auto r = recorder();
    r->resume(start + minutes{2}, c.hub);
    EXPECT_EQ(counts(r->shots()), c.takenUp);
  }
}

}  // namespace
}  // namespace zentik
