/*
 * Runs a queue scheduler on clocks that tests move by hand. advance() alternates between posted
 * tasks and the next due timer, carrying both clocks to each due time; pumpUntil() waits in real
 * time and leaves them still.
 */
#include "tests/support/virtual_scheduler.h"

namespace zentik {

WallTime VirtualScheduler::defaultWallStart() {
  // 2026-03-14 10:00:00 UTC
  return WallTime(std::chrono::seconds(1773482400));
}

VirtualScheduler::VirtualScheduler(WallTime wallStart)
    : _mono(MonoTime(std::chrono::hours(1))), _wall(wallStart) {}

void VirtualScheduler::flush() { runPosted(); }

void VirtualScheduler::advance(Duration d) {
  const MonoTime end = _mono + d;
  flush();
  for (;;) {
    auto due = nextDue();
    if (!due || *due > end) break;
    // A timer already overdue fires at the present time, so the clock does not step back.
    if (*due > _mono) {
      _wall += *due - _mono;
      _mono = *due;
    }
    runDueTimer(_mono);
    flush();
  }
  _wall += end - _mono;
  _mono = end;
  flush();
}

bool VirtualScheduler::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds realTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + realTimeout;
  for (;;) {
    flush();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    waitForPost(deadline);
  }
}

}  // namespace zentik
