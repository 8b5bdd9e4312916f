// The session's numbers for sessions worked out by hand.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/session/session_stats.h"

namespace zentik {
namespace {

// SessionStats is fed lists of raw zone codes and compared with figures worked out by hand. The
// path is the same in most tests: statsOf adds the raws in order, seriesOf copies the series out
// by index, and the getters are compared with a row of a table. Later tests look at how one object
// changes over time, how copies drift apart, what makes two objects equal, and how journal entries
// are counted again in series of another size. Order matters throughout, since the shots are cut
// into series in the order they are added.
std::vector<SeriesTotals> seriesOf(const SessionStats& s) {
  std::vector<SeriesTotals> out;
  for (std::size_t i = 0; i < s.seriesCount(); ++i) out.push_back(s.series(i));
  return out;
}

// The raws go in one at a time, as shots arrive in a running session, so where a series ends
// depends on their order.
SessionStats statsOf(const std::vector<int>& raws, int seriesSize) {
  SessionStats s(seriesSize);
  for (int raw : raws) s.add(raw);
  return s;
}

// The `after` raws come behind the repeated ones: repeated(13, 9, {0, 24}) is nine ring 4 hits, a
// centre hit that fills a series of ten, and a ring 15 hit that begins the next.
std::vector<int> repeated(int raw, int times, std::vector<int> after = {}) {
  std::vector<int> out(static_cast<std::size_t>(times), raw);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

TEST(SessionStats, TotalsAndSeriesOfATableOfSessions) {
  // Zone codes: 0 centre; 1-4 ring 1, 5-8 ring 2, 9-12 ring 3 (top, left,
  // bottom, right); 13-24 rings 4-15.
  const struct {
    const char* what;
    int seriesSize;
    std::vector<int> raws;
    int centreHits;
    // The average is in whole tenths of a ring: 16, 0, 24, 9 are rings 7, 0, 15, 3, so 25 / 4 =
    // 6.25, which rounds to 6.3 and is given as 63. All three are empty when there are no shots,
    // as 0 is a real result.
    std::optional<int> averageTenths, best, worst;
    std::vector<SeriesTotals> series;  // {shots, ring total, centre hits}
  } cases[] = {
      {"empty", 10, {}, 0, std::nullopt, std::nullopt, std::nullopt, {}},
      {"one centre hit", 10, {0}, 1, 0, 0, 0, {{1, 0, 1}}},
      {"5: one short of a series", 5, {0, 1, 5, 9}, 1, 15, 0, 3, {{4, 6, 1}}},
      {"5: exactly one series", 5, {0, 1, 5, 9, 13}, 1, 20, 0, 4, {{5, 10, 1}}},
      {"5: the next series begun", 5, {0, 1, 5, 9, 13, 14}, 1, 25, 0, 5, {{5, 10, 1}, {1, 5, 0}}},
      {"10: one short", 10, repeated(13, 8, {0}), 1, 36, 0, 4, {{9, 32, 1}}},
      {"10: exactly one", 10, repeated(13, 9, {0}), 1, 36, 0, 4, {{10, 36, 1}}},
      {"10: one over", 10, repeated(13, 9, {0, 24}), 1, 46, 0, 15, {{10, 36, 1}, {1, 15, 0}}},
      {"20: one short", 20, repeated(0, 19), 19, 0, 0, 0, {{19, 0, 19}}},
      {"20: exactly one", 20, repeated(0, 19, {1}), 19, 1, 0, 1, {{20, 1, 19}}},  // 1/20 = 0.05, up to 0.1
      {"20: one over", 20, repeated(0, 20, {2}), 20, 0, 0, 1, {{20, 0, 20}, {1, 1, 0}}},
      {"average rounds half up", 10, {9, 13}, 0, 35, 3, 4, {{2, 7, 0}}},
      {"average rounds down below a half", 10, {0, 0, 1}, 2, 3, 0, 1, {{3, 1, 2}}},
      {"average rounds up above a half", 10, {1, 1, 0}, 1, 7, 0, 1, {{3, 2, 1}}},
      {"best is the lowest ring, worst the highest", 10, {16, 0, 24, 9}, 1, 63, 0, 15, {{4, 25, 1}}},
      {"a size that is not offered counts as 10", 7, repeated(0, 8), 8, 0, 0, 0, {{8, 0, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionStats s = statsOf(c.raws, c.seriesSize);
    EXPECT_EQ(s.shots(), static_cast<int>(c.raws.size()));
    EXPECT_EQ(s.centreHits(), c.centreHits);
    EXPECT_EQ(s.averageRingTenths(), c.averageTenths);
    EXPECT_EQ(s.bestRing(), c.best);
    EXPECT_EQ(s.worstRing(), c.worst);
    // Comparing the whole vector checks the number of series too: a full series must not leave an
    // empty one behind it.
    EXPECT_EQ(seriesOf(s), c.series);
  }
}

TEST(SessionStats, TheQuarterTendencyCountsOnlyTheInnerRingsHits) {
  const struct {
    const char* what;
    std::vector<int> raws;
    // Codes 1 to 12 repeat top, left, bottom, right in each ring, so 3, 7 and 11 are all bottom.
    // In the flinch case these and the second 3 make four bottom hits.
    std::array<int, 4> quarters;  // top, left, bottom, right
  } cases[] = {
      {"no shots", {}, {0, 0, 0, 0}},
      {"centre and outer rings have no quarter", {0, 13, 24}, {0, 0, 0, 0}},
      {"each quarter of each inner ring", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {3, 3, 3, 3}},
      {"a flinch: low and left", {3, 7, 11, 2, 6, 3, 1}, {1, 2, 4, 0}},
      {"all quarters, one to four hits", {1, 2, 6, 3, 7, 11, 4, 8, 12, 4}, {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SessionStats s = statsOf(c.raws, 10);
    EXPECT_EQ(s.quarterHits(TargetQuarter::top), c.quarters[0]);
    EXPECT_EQ(s.quarterHits(TargetQuarter::left), c.quarters[1]);
    EXPECT_EQ(s.quarterHits(TargetQuarter::bottom), c.quarters[2]);
    EXPECT_EQ(s.quarterHits(TargetQuarter::right), c.quarters[3]);
  }
}

TEST(SessionStats, ZoneHitsCountTheSessionAndTheLastSeries) {
  SessionStats s(5);
  // Five shots fill a series of five exactly, the edge where the full series still counts as the
  // last one.
  for (int raw : {0, 0, 5, 0, 24}) s.add(raw);
  // The first series is full and no other has begun: it is the last one.
  EXPECT_EQ(s.seriesZoneHits(0), 3);
  EXPECT_EQ(s.seriesZoneHits(5), 1);
  s.add(5);  // the second series begins
  EXPECT_EQ(s.sessionZoneHits(0), 3);
  EXPECT_EQ(s.sessionZoneHits(5), 2);
  EXPECT_EQ(s.sessionZoneHits(24), 1);
  // The series counts start again with the sixth shot, while the session's count for the centre
  // above stays at 3.
  EXPECT_EQ(s.seriesZoneHits(0), 0);
  EXPECT_EQ(s.seriesZoneHits(5), 1);
  EXPECT_EQ(s.seriesZoneHits(24), 0);
}

TEST(SessionStats, ACopyKeepsItsNumbersWhileTheSessionGoesOn) {
  SessionStats s(5);
  for (int raw : {0, 1, 2, 3, 4, 5}) s.add(raw);
  // The copy is taken with the second series at one shot, so a series still being filled has to be
  // copied by value and not shared.
  const SessionStats published = s;
  // The first four of these fill the second series, 2 + 4 * 4 = 18, and the fifth begins a third.
  for (int raw : {13, 13, 13, 13, 13}) s.add(raw);
  EXPECT_EQ(published.shots(), 6);
  EXPECT_EQ(seriesOf(published), (std::vector<SeriesTotals>{{5, 1 + 1 + 1 + 1, 1}, {1, 2, 0}}));
  EXPECT_EQ(seriesOf(s), (std::vector<SeriesTotals>{{5, 4, 1}, {5, 2 + 4 * 4, 0}, {1, 4, 0}}));

  // A copy that goes its own way does not disturb the other.
  SessionStats branch = published;
  // The branch adds to the same half-filled series that `s` has since filled differently: it gets
  // 2 shots and total 2, while `s` keeps 5 and 18.
  branch.add(0);
  EXPECT_EQ(seriesOf(branch), (std::vector<SeriesTotals>{{5, 4, 1}, {2, 2, 1}}));
  EXPECT_EQ(seriesOf(s), (std::vector<SeriesTotals>{{5, 4, 1}, {5, 18, 0}, {1, 4, 0}}));
}

TEST(SessionStats, StatsAreEqualWhenTheirNumbersAre) {
  const SessionStats counted = statsOf({0, 6, 13, 5, 9, 0, 14}, 5);
  SessionStats more = counted;
  more.add(2);
  EXPECT_EQ(counted, statsOf({0, 6, 13, 5, 9, 0, 14}, 5)) << "the same shots counted apart";
  EXPECT_NE(counted, more);
  EXPECT_NE(counted, statsOf({0, 6, 13, 5, 9, 0, 14}, 10)) << "another series size";
  // Shot count and series sizes agree here; the last shot alone differs, ring 6 instead of ring 5.
  EXPECT_NE(counted, statsOf({0, 6, 13, 5, 9, 0, 15}, 5)) << "another last zone";
  EXPECT_EQ(SessionStats(5), statsOf({}, 5));
}

TEST(SessionStats, TheSameShotsCountedInSeriesOfAnotherSize) {
  std::vector<JournalEntry> shots;
  // Centre hits and ring 4 hits alternate, beginning with the centre. In fives that gives 3, 2 and
  // 1 centre hits, and ring totals 2 * 4, 3 * 4 and 1 * 4.
  for (int i = 0; i < 12; ++i) shots.push_back(JournalEntry{i + 1, i + 1, {}, i % 2 == 0 ? 0 : 13, "S"});
  EXPECT_EQ(seriesOf(SessionStats::of(shots, 5)),
            (std::vector<SeriesTotals>{{5, 8, 3}, {5, 12, 2}, {2, 4, 1}}));
  EXPECT_EQ(seriesOf(SessionStats::of(shots, 20)), (std::vector<SeriesTotals>{{12, 24, 6}}));
}

}  // namespace
}  // namespace zentik
