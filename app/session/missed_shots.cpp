/*
 * Finds the gap between two pad counters and builds the entries that fill it, with entriesFor()
 * asking missedBetween() for its size and stepping through it with following().
 */
#include "app/session/missed_shots.h"

#include "app/session/session_recorder.h"

namespace zentik {

namespace {

constexpr std::int64_t topCount = 4294967295LL;

std::int64_t following(std::int64_t count) { return count == topCount ? 1 : count + 1; }

}  // namespace

std::int64_t missedBetween(std::int64_t last, std::int64_t next) {
  // Steps forward from last to next, 0 left out past the top.
  const std::int64_t steps = next > last ? next - last : topCount - last + next;
  // From 4294967294 to 2 is 1 + 2 = 3 steps, so 2 missed. A repeated counter comes out as a full
  // round of steps, over the limit, and gives 0.
  return steps >= 1 && steps <= maxMissedRun + 1 ? steps - 1 : 0;
}

std::vector<JournalEntry> entriesFor(std::span<const JournalEntry> session, JournalEntry fired) {
  fired.missed = false;
  if (session.empty() || !continuesSession(session.back().time.time, fired.time.time)) {
    fired.number = 1;
    return {fired};
  }
  const JournalEntry& last = session.back();
  const std::int64_t missed = last.hubSerial == fired.hubSerial ? missedBetween(last.count, fired.count) : 0;
  std::vector<JournalEntry> out;
  out.reserve(static_cast<std::size_t>(missed) + 1);
  // Numbers go on from the entry count: after 5 entries, two missed shots get 6 and 7, the fired
  // one 8.
  std::int64_t number = static_cast<std::int64_t>(session.size());
  std::int64_t count = last.count;
  for (std::int64_t i = 0; i < missed; ++i) {
    count = following(count);
    out.push_back(JournalEntry{++number, count, fired.time, 0, fired.hubSerial, true});
  }
  fired.number = ++number;
  out.push_back(std::move(fired));
  return out;
}

}  // namespace zentik
