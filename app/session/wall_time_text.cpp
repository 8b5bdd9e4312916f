/*
 * Turns wall-clock times into timestamp text with a UTC offset and back. localOffsetTime() pairs
 * an instant with the local offset in force at that moment, formatWallTime() adds the offset to
 * print local fields, and parseWallTime() subtracts it again to regain the instant. Text that does
 * not fit the format exactly yields no value.
 */
#include "app/session/wall_time_text.h"

#include "platform/runtime/local_time.h"

#include <cstdio>

namespace zentik {

namespace {

using namespace std::chrono;

// Reads exactly `width` decimal digits at `pos`, or fails.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
  if (pos + width > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + width; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// False past the end, so the parser can probe for optional characters without checking the length
// first.
bool charAt(std::string_view text, std::size_t pos, char c) { return pos < text.size() && text[pos] == c; }

}  // namespace

// An instant of 12:00 UTC that reads 14:00 locally gives 120 minutes; one that reads 09:00 gives
// -180.
minutes localUtcOffset(WallTime time) {
  const auto instant = floor<seconds>(time);
  const LocalDateTime local = toLocal(instant);
  // The local calendar reading taken as if it were UTC, minus the instant:
  // that difference is the offset.
  const sys_days day = year{local.year} / month{static_cast<unsigned>(local.month)} /
                       static_cast<unsigned>(local.day);
  const sys_seconds asUtc = day + hours{local.hour} + minutes{local.minute} + seconds{local.second};
  return duration_cast<minutes>(asUtc - instant);
}

OffsetTime localOffsetTime(WallTime time) {
  // The text has three decimals, so finer digits are cut here and the time equals what is later
  // read back.
  const auto ms = floor<milliseconds>(time);
  return {time_point_cast<WallTime::duration>(ms), localUtcOffset(ms)};
}

std::string formatWallTime(const OffsetTime& t) {
  const auto local = floor<milliseconds>(t.time) + t.utcOffset;
  // floor, not truncation, so that the time of day stays positive for dates before 1970 too.
  const sys_days day = floor<days>(local);
  const year_month_day ymd{day};
  const hh_mm_ss hms{local - day};
  const long offset = static_cast<long>(t.utcOffset.count());
  // The sign is printed on its own: -90 minutes becomes "-01:30", where dividing the negative
  // value would put a sign in both parts.
  const long absOffset = offset < 0 ? -offset : offset;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ld%c%02ld:%02ld", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<long>(hms.hours().count()), static_cast<long>(hms.minutes().count()),
                static_cast<long>(hms.seconds().count()), static_cast<long>(hms.subseconds().count()),
                offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return buf;
}

std::optional<OffsetTime> parseWallTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fff]±HH:MM or ...Z
  const auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
  const auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
  if (!y || !mo || !d || !h || !mi || !s || !charAt(text, 4, '-') || !charAt(text, 7, '-') ||
      !charAt(text, 10, 'T') || !charAt(text, 13, ':') || !charAt(text, 16, ':')) {
    return std::nullopt;
  }
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
  // ok() refuses dates such as 30 February. A leap second, written as 60, is refused as well.
  if (!ymd.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

  std::size_t pos = 19;
  milliseconds fraction{0};
  if (charAt(text, pos, '.')) {
    // A fraction must have at least three digits here, and a fourth fails at the offset: ".5" and
    // ".1234" are both refused.
    const auto ms = digits(text, pos + 1, 3);
    if (!ms) return std::nullopt;
    fraction = milliseconds{*ms};
    pos += 4;
  }
  minutes offset{0};
  if (charAt(text, pos, 'Z')) {
    pos += 1;
  } else if (charAt(text, pos, '+') || charAt(text, pos, '-')) {
    const auto oh = digits(text, pos + 1, 2), om = digits(text, pos + 4, 2);
    if (!oh || !om || !charAt(text, pos + 3, ':') || *om > 59) return std::nullopt;
    offset = hours{*oh} + minutes{*om};
    // Checked before the sign is applied, so one limit serves both directions: 18:00 passes, 18:01
    // does not.
    if (offset > hours{18}) return std::nullopt;
    if (text[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  // Anything after the offset makes the whole text invalid.
  if (pos != text.size()) return std::nullopt;

  // In milliseconds every four-digit year fits; the clock's own type holds
  // only some 292 years either side of 1970, and a time beyond them would
  // wrap round to another one.
  const auto instant = sys_days{ymd} + hours{*h} + minutes{*mi} + seconds{*s} + fraction - offset;
  // The limits are rounded inwards to whole milliseconds, so every instant that passes fits the
  // cast below.
  if (instant < ceil<milliseconds>(WallTime::min()) || instant > floor<milliseconds>(WallTime::max())) {
    return std::nullopt;
  }
  return OffsetTime{time_point_cast<WallTime::duration>(instant), offset};
}

}  // namespace zentik
