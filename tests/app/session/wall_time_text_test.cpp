// Times in the journal and the CSV: ISO 8601 with the offset of the moment.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <type_traits>
#include <vector>

#include "app/session/wall_time_text.h"

namespace zentik {
namespace {

using namespace std::chrono;

// Checks the conversion between instants and their text in both directions, and the lookup of the
// local offset. A time here is a UTC instant with an offset beside it; the offset shifts the
// printed digits but not the instant, so expected values are built in UTC. Formatted text is
// parsed back to the same pair, malformed or unrepresentable text must give no value, and the last
// test sets the process's time zone itself.
WallTime utc(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms = 0) {
  return WallTime(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms});
}

TEST(WallTimeText, AnInstantPrintsInTheLocalTimeOfItsOffset) {
  const struct {
    WallTime time;
    minutes offset;
    const char* text;
  } cases[] = {
      {utc(2026, 3, 14, 10, 0, 0, 250), minutes{60}, "2026-03-14T11:00:00.250+01:00"},
      {utc(2026, 3, 14, 10, 0, 0), minutes{0}, "2026-03-14T10:00:00.000+00:00"},
      {utc(2026, 1, 1, 2, 15, 7, 5), minutes{-210}, "2025-12-31T22:45:07.005-03:30"},  // across the year
      {utc(2024, 2, 28, 20, 0, 0), minutes{345}, "2024-02-29T01:45:00.000+05:45"},     // a leap day
      {utc(1969, 12, 31, 23, 59, 59, 999), minutes{0}, "1969-12-31T23:59:59.999+00:00"},  // before 1970
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatWallTime({c.time, c.offset}), c.text);
    // Instant and offset must both survive. For example, 02:15:07.005 UTC at -210 minutes prints
    // as 22:45:07.005 of the day before, and reads back as the original UTC time.
    EXPECT_EQ(parseWallTime(c.text), (OffsetTime{c.time, c.offset}));
  }
  EXPECT_EQ(parseWallTime("2026-03-14T10:00:00Z"), (OffsetTime{utc(2026, 3, 14, 10, 0, 0), minutes{0}}));
  // The same instant as on the line above, but the offset of 120 minutes is kept and not
  // normalised to UTC.
  EXPECT_EQ(parseWallTime("2026-03-14T12:00:00+02:00"), (OffsetTime{utc(2026, 3, 14, 10, 0, 0), minutes{120}}));
}

TEST(WallTimeText, OnlyAWholeWellFormedTimeParses) {
  for (const char* text : {"", "2026-03-14", "2026-03-14T10:00:00", "2026-03-14 10:00:00Z", "2026-3-14T10:00:00Z",
                           "2026-03-14T24:00:00Z", "2026-03-14T10:60:00Z", "2026-03-14T10:00:60Z",
                           "2026-02-29T10:00:00Z", "2026-13-01T10:00:00Z", "2026-03-14T10:00:00.5Z",
                           "2026-03-14T10:00:00.250", "2026-03-14T10:00:00+0100", "2026-03-14T10:00:00+19:00",
                           "2026-03-14T10:00:00+01:60", "2026-03-14T10:00:00Z ", "x2026-03-14T10:00:00Z"}) {
    // The offset is required, with its colon, and a fraction needs three digits. Impossible dates
    // are refused rather than carried over: 2026 has no 29 February.
    EXPECT_EQ(parseWallTime(text), std::nullopt) << text;
  }
}

TEST(WallTimeText, TimesTheClockCannotHoldAreNoTimeAtAll) {
  // The first and last milliseconds the clock holds read back as themselves.
  const WallTime first = time_point_cast<WallTime::duration>(ceil<milliseconds>(WallTime::min()));
  // Rounded inwards, as the clock's limit need not fall on a whole millisecond and rounding
  // outwards would leave its range.
  const WallTime last = time_point_cast<WallTime::duration>(floor<milliseconds>(WallTime::max()));
  // With offsets of 18 hours the printed local time lies outside the clock's range although the
  // instant is inside it.
  for (const auto& t : {OffsetTime{first, minutes{0}}, OffsetTime{last, minutes{0}}, OffsetTime{first, minutes{-1080}},
                        OffsetTime{last, minutes{1080}}}) {
    EXPECT_EQ(parseWallTime(formatWallTime(t)), t) << formatWallTime(t);
  }
  // A millisecond beyond either end, and the far ends of four-digit years,
  // would wrap round to some other time.
  std::vector<std::string> beyond = {"9999-12-31T23:59:59.999Z", "0000-01-01T00:00:00.000Z",
                                     "2263-01-01T00:00:00.000+00:00", "1600-01-01T00:00:00.000+00:00"};
  // These limits apply to a clock counting nanoseconds in 64 bits; other units end elsewhere.
  if constexpr (std::is_same_v<WallTime::duration, nanoseconds>) {
    // Each pair is one instant written with two offsets, so the range must be checked after the
    // offset is taken off.
    beyond.insert(beyond.end(), {"2262-04-11T23:47:16.855Z", "2262-04-12T00:47:16.855+01:00",
                                 "1677-09-21T00:12:43.145Z", "1677-09-20T18:12:43.145-06:00"});
    EXPECT_EQ(formatWallTime({last, minutes{0}}), "2262-04-11T23:47:16.854+00:00");
    EXPECT_EQ(formatWallTime({first, minutes{0}}), "1677-09-21T00:12:43.146+00:00");
  }
  for (const auto& text : beyond) EXPECT_EQ(parseWallTime(text), std::nullopt) << text;
}

TEST(WallTimeText, LocalTimesCarryTheOffsetOfTheirMomentAndDropWhatIsFinerThanAMillisecond) {
#ifdef _WIN32
  _putenv_s("TZ", "CET-1CEST");
  _tzset();
#else
  const char* saved = std::getenv("TZ");
  // Copied because setenv() may invalidate the pointer from getenv().
  const std::string before = saved ? saved : "";
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);  // Berlin's rules, without the zone files
  ::tzset();
#endif
  // 1999 microseconds must become 1 millisecond, cut off and not rounded to 2.
  const auto winter = utc(2026, 1, 15, 12, 0, 0) + microseconds{1999};
  const auto summer = utc(2026, 7, 15, 12, 0, 0);
  EXPECT_EQ(localOffsetTime(winter), (OffsetTime{utc(2026, 1, 15, 12, 0, 0, 1), minutes{60}}));
  EXPECT_EQ(formatWallTime(localOffsetTime(summer)), "2026-07-15T14:00:00.000+02:00");
#ifndef _WIN32
  // Later tests in this process need the old zone back; an unset variable is removed, not left
  // empty.
  if (saved) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
#endif
}

}  // namespace
}  // namespace zentik
