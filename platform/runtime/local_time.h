#pragma once
// A wall-clock time as the user's calendar and clock show it, for display
// only: in the machine's time zone at that instant.

#include "platform/runtime/scheduler.h"

namespace zentik {

struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, microsecond = 0;
  bool operator==(const LocalDateTime&) const = default;
};

LocalDateTime toLocal(WallTime time);

}  // namespace zentik
