#pragma once
// Wall-clock instants as ISO 8601 text with the local offset of the moment,
// e.g. "2026-03-14T11:00:00.250+01:00", and back.
//
// - The text carries milliseconds; anything finer is dropped (floored), so an
//   instant written and read back is the instant floored to the millisecond.
// - The offset is part of the value: the same instant prints with the offset
//   it had when the shot was taken, whatever the time zone is when it is read.
// - Parsing is strict: exactly this form (fraction optional, "Z" accepted for
//   +00:00), a real calendar date, hours 0..23, offsets within ±18:00, an
//   instant the system clock can hold (on most systems 1677 to 2262).
//   Anything else is no time at all.
//
// No Qt: the command-line tool and the Windows build share it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/runtime/scheduler.h"

namespace zentik {

struct OffsetTime {
  WallTime time;              // the instant
  std::chrono::minutes utcOffset{0};  // local time minus UTC at that instant
  bool operator==(const OffsetTime&) const = default;
};

// The local offset from UTC at `time`, from the system's time zone rules.
std::chrono::minutes localUtcOffset(WallTime time);

// `time` with the local offset of that moment, floored to the millisecond.
OffsetTime localOffsetTime(WallTime time);

std::string formatWallTime(const OffsetTime& t);
std::optional<OffsetTime> parseWallTime(std::string_view text);

}  // namespace zentik
