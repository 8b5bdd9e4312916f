/*
 * Runs posted work and timers on virtual clocks, which advance() moves from one due timer to the
 * next. pumpUntil() waits in real time instead.
 */
#include "platform/virtual_scheduler.h"

namespace zentik {

WallTime VirtualScheduler::defaultWallStart() {
  // 2026-03-14 10:00:00 UTC
  return WallTime(std::chrono::seconds(1773482400));
}

VirtualScheduler::VirtualScheduler(WallTime wallStart)
    : mono_(MonoTime(std::chrono::hours(1))), wall_(wallStart) {}

void VirtualScheduler::flush() { runPosted(); }

void VirtualScheduler::advance(Duration d) {
  const MonoTime end = mono_ + d;
  flush();
  for (;;) {
    auto due = nextDue();
    if (!due || *due > end) break;
    // An overdue timer runs without turning the clocks back.
    if (*due > mono_) {
      wall_ += *due - mono_;
      mono_ = *due;
    }
    runDueTimer(mono_);
    flush();
  }
  // The stretch after the last timer: with one due at 3 s, advancing 10 s adds 3, then 7.
  wall_ += end - mono_;
  mono_ = end;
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
