/*
 * Keeps posted tasks in a locked queue and timers in a map ordered by due time, and runs them only
 * when its loop calls in. Posting and waking take the lock; the timer functions do not, so timers
 * belong to one thread.
 */
#include "platform/queue_scheduler.h"

#include <algorithm>

namespace zentik {

void QueueScheduler::post(Task task) {
  {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  cv_.notify_all();
}

void QueueScheduler::wake() {
  {
    std::lock_guard lock(mutex_);
    woken_ = true;
  }
  cv_.notify_all();
}

bool QueueScheduler::hasPosted() const {
  std::lock_guard lock(mutex_);
  return !posted_.empty();
}

std::size_t QueueScheduler::runPosted() {
  std::size_t count = 0;
  for (;;) {
    // Run outside the lock, so a task may post again; what it posts runs in this same call.
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (posted_.empty()) return count;
      task = std::move(posted_.front());
      posted_.pop_front();
    }
    task();
    ++count;
  }
}

bool QueueScheduler::waitForPost(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(mutex_);
  cv_.wait_until(lock, until, [&] { return !posted_.empty() || woken_; });
  // The flag is used up here, so a wake() that came before the wait still ends it once.
  woken_ = false;
  return !posted_.empty();
}

Timer QueueScheduler::oneShot(Duration delay, Task fn) { return addTimer(delay, Duration{0}, std::move(fn)); }

Timer QueueScheduler::periodic(Duration period, Task fn) {
  // At least one tick, because a period of zero marks a one-shot in runDueTimer.
  return addTimer(period, std::max(period, Duration{1}), std::move(fn));
}

Timer QueueScheduler::addTimer(Duration delay, Duration period, Task fn) {
  auto state = std::make_shared<Timer::State>();
  // The sequence number keeps keys unique and runs timers due at the same instant in the order
  // they were added.
  const auto key = std::make_pair(monoNow() + std::max(delay, Duration{0}), nextSeq_++);
  timers_.emplace(key, Entry{state, period, std::make_shared<Task>(std::move(fn))});
  state->onCancel = [this, key] { timers_.erase(key); };
  return Timer(state);
}

std::size_t QueueScheduler::activeTimerCount() const { return timers_.size(); }

std::optional<MonoTime> QueueScheduler::nextDue() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

bool QueueScheduler::runDueTimer(MonoTime now) {
  if (timers_.empty() || timers_.begin()->first.first > now) return false;
  auto node = timers_.extract(timers_.begin());
  Entry entry = std::move(node.mapped());
  const MonoTime due = node.key().first;
  // Due at 100 with period 10: run at 105, the next tick is 110; run at 137, it is 137, one late
  // tick instead of three.
  if (entry.period.count() > 0) {
    // Fixed rate; a late loop does not fire a backlog of ticks.
    const auto key = std::make_pair(std::max(due + entry.period, now), nextSeq_++);
    entry.state->onCancel = [this, key] { timers_.erase(key); };
    // A second owner, since the callback may cancel its own timer and erase the entry while it
    // runs.
    auto fn = entry.fn;
    timers_.emplace(key, std::move(entry));
    (*fn)();
  } else {
    entry.state->active = false;
    entry.state->onCancel = nullptr;
    (*entry.fn)();
  }
  return true;
}

}  // namespace zentik
