/*
 * Runs queued work and due timers in turns on the calling thread, waiting between turns for a
 * post, the next timer or the caller's limit.
 */
#include "platform/runtime/event_loop.h"

#include <algorithm>

namespace zentik {

bool EventLoop::_runOnce(std::chrono::steady_clock::time_point until) {
  // Posted work is drained before the first timer and again after each one, so what a timer posts
  // runs before the next timer.
  runPosted();
  while (runDueTimer(monoNow())) runPosted();
  if (_quit) return false;
  auto wakeAt = until;
  if (auto due = nextDue()) wakeAt = std::min(wakeAt, *due);
  if (wakeAt > monoNow()) waitForPost(wakeAt);
  return true;
}

void EventLoop::run() {
  _quit = false;
  while (_runOnce(std::chrono::steady_clock::now() + std::chrono::hours(24))) {
  }
}

void EventLoop::quit() {
  _quit = true;
  wake();
}

bool EventLoop::runUntil(const std::function<bool()>& done, Duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  _quit = false;
  for (;;) {
    runPosted();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // A quit ends the wait early, so done() is asked once more.
    if (!_runOnce(deadline)) return done();
  }
}

}  // namespace zentik
