// Which counters a shot shows were skipped, and what the session gains.

#include "app/session/missed_shots.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/session/session_stats.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

// Within the counter's range the result is next - last - 1, so 41 to 45 gives 3. The counter runs
// from 1 to 4294967295 and then goes back to 1, so from one below the top to 2 the skipped values
// are the top and 1. The limit maxMissedRun is itself still a gap, while one more counts as none.
// That also keeps a jump from 2 to the top from giving billions of missed shots.
TEST(MissedShots, OnlyACounterThatMovesOnByMoreThanOneSkippedShots) {
  constexpr std::int64_t top = 4294967295LL;
  const struct {
    std::int64_t last, next, missed;
    const char* what;
  } cases[] = {
      {41, 42, 0, "the next shot"},
      {41, 45, 3, "a gap of three"},
      {41, 41, 0, "the same counter again"},
      {41, 1, 0, "the pad was reset: back to 1"},
      {41, 30, 0, "back, but not to 1"},
      {top, 1, 0, "past the top the pad counts on at 1 (0 is never a shot)"},
      {top - 1, 2, 2, "past the top: top and 1 skipped"},
      {41, 41 + maxMissedRun + 1, maxMissedRun, "the longest gap"},
      {41, 41 + maxMissedRun + 2, 0, "further ahead: another pad, not a gap"},
      {2, top, 0, "from near the bottom to the top: a reset, not a gap"},
  };
  for (const auto& c : cases) EXPECT_EQ(missedBetween(c.last, c.next), c.missed) << c.what;
}

// The number 99 is a filler that entriesFor must replace. If it showed up in a result, the
// numbering had not been done.
JournalEntry fired(std::int64_t count, WallTime time, std::string serial = "Z1") {
  return {99, count, {time, 0min}, 5, std::move(serial)};
}

TEST(MissedShots, AShotAddsTheMissedOnesBeforeItWithinTheSessionOnly) {
  const WallTime t0{std::chrono::sys_days{std::chrono::year{2026} / 3 / 14}};
  std::vector<JournalEntry> session{fired(7, t0), fired(8, t0 + 1s)};
  // entriesFor goes on from the numbers in the session, so these must be real: after 1 and 2 the
  // next entry is 3.
  session[0].number = 1, session[1].number = 2;

  // The counter goes from 8 to 11, so 9 and 10 were missed. They take the numbers 3 and 4, and the
  // shot itself comes last as 5.
  const auto gap = entriesFor(session, fired(11, t0 + 9s));
  ASSERT_EQ(gap.size(), 3u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(gap[i].missed);
    EXPECT_EQ(gap[i].number, static_cast<std::int64_t>(3 + i));
    EXPECT_EQ(gap[i].count, static_cast<std::int64_t>(9 + i));
    EXPECT_EQ(gap[i].time.time, t0 + 9s) << "when the gap showed";
  }
  EXPECT_FALSE(gap[2].missed);
  EXPECT_EQ(gap[2].number, 5);
  EXPECT_EQ(gap[2].count, 11);

  EXPECT_EQ(entriesFor(session, fired(11, t0 + 9s, "Z2")).size(), 1u) << "another Hub counts on its own";
  // Two hours on, the shot no longer belongs to the session. The same counters then give no missed
  // entries, and numbering starts at 1.
  const auto later = entriesFor(session, fired(11, t0 + 2h));
  ASSERT_EQ(later.size(), 1u) << "a new session has no gap before its first shot";
  EXPECT_EQ(later[0].number, 1);
  EXPECT_EQ(entriesFor({}, fired(11, t0))[0].number, 1);

  std::vector<JournalEntry> all = session;
  all.insert(all.end(), gap.begin(), gap.end());
  // Five entries go in: the shots 7, 8 and 11 and the missed 9 and 10. Only the three fired ones
  // may count as shots, in the total as well as in the first series.
  const SessionStats stats = SessionStats::of(all, 5);
  EXPECT_EQ(stats.shots(), 3) << "fired";
  EXPECT_EQ(stats.missed(), 2);
  EXPECT_EQ(stats.centreHits(), 0) << "a missed shot has no ring, the centre's least of all";
  EXPECT_EQ(stats.series(0).shots, 3);
}

}  // namespace
}  // namespace zentik
