#pragma once
// What a fired shot adds to its session: the shots the pad counted in
// between that never arrived (missed), then the shot itself, each numbered
// in the session.
//
// - The pad numbers its shots 1 to 4 294 967 295 and then starts again at 1
//   (its counter is 32 bits wide; 0 is never a shot). A counter that moves
//   on by more than one between two shots of the same Hub in one session
//   skipped the shots in between: a flaky cable loses the first shot after
//   each reconnection, the burst rule drops the shots of a noisy burst.
// - Past the top the counter goes on at 1, so 4 294 967 294 then 2 misses
//   4 294 967 295 and 1.
// - A counter that goes back (the pad was reset) is not a gap, nor is one
//   that jumps ahead by more than maxMissedRun: no session misses that many
//   shots, so the pad was reset or replaced, and inventing thousands of
//   missed shots from one odd frame would falsify the session.
// - A shot from another Hub, or one that begins a new session, has no gap
//   before it.
//
// No Qt: the command-line tool and the Windows build share it.

#include <cstdint>
#include <span>
#include <vector>

#include "app/session/journal_entry.h"

namespace zentik {

inline constexpr std::int64_t maxMissedRun = 1000;

// How many shots the pad counted between counters `last` and `next`.
std::int64_t missedBetween(std::int64_t last, std::int64_t next);

// The entries `fired` adds to `session` (the session's entries so far, in
// order): the missed ones before it, then `fired`, numbered on from the
// session's last entry, or from 1 when `fired` begins a new session.
std::vector<JournalEntry> entriesFor(std::span<const JournalEntry> session, JournalEntry fired);

}  // namespace zentik
