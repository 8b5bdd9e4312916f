/*
 * Splits a wall-clock instant into local calendar fields and the microseconds left over.
 */
#include "platform/runtime/local_time.h"

#include <ctime>

namespace zentik {

LocalDateTime toLocal(WallTime time) {
  const auto sinceEpoch = time.time_since_epoch();
  // Rounding down keeps the remainder from going negative before 1970: -0.25 s becomes second -1
  // plus 750000 microseconds.
  auto secs = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - secs);
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     static_cast<int>(micros.count())};
}

}  // namespace zentik
