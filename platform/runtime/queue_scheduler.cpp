/*
 * Tasks posted under the mutex and timers kept in an ordered map feed one loop, which sleeps in
 * waitForPost and drains with runPosted and runDueTimer. Only the task queue and the wake flag are
 * locked. The timer map is not, so timers must be created, cancelled and run on one thread.
 */
#include "platform/runtime/queue_scheduler.h"

#include <algorithm>

namespace zentik {

void QueueScheduler::post(Task task) {
  {
    std::lock_guard lock(_mutex);
    _posted.push_back(std::move(task));
  }
  _cv.notify_all();
}

void QueueScheduler::wake() {
  {
    std::lock_guard lock(_mutex);
    _woken = true;
  }
  _cv.notify_all();
}

bool QueueScheduler::hasPosted() const {
  std::lock_guard lock(_mutex);
  return !_posted.empty();
}

std::size_t QueueScheduler::runPosted() {
  std::size_t count = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(_mutex);
      if (_posted.empty()) return count;
      task = std::move(_posted.front());
      _posted.pop_front();
    }
    // Runs with the mutex released, so a task may itself post; that task is picked up by this same
    // loop.
    task();
    ++count;
  }
}

bool QueueScheduler::waitForPost(std::chrono::steady_clock::time_point until) {
  std::unique_lock lock(_mutex);
  _cv.wait_until(lock, until, [&] { return !_posted.empty() || _woken; });
  // Consumes the wake, so one wake() ends one wait; the result is then false if nothing was
  // posted.
  _woken = false;
  return !_posted.empty();
}

Timer QueueScheduler::oneShot(Duration delay, Task fn) { return _addTimer(delay, Duration{0}, std::move(fn)); }

Timer QueueScheduler::periodic(Duration period, Task fn) {
  // A zero period would mark the timer as one-shot, so repeats are at least one microsecond apart.
  return _addTimer(period, std::max(period, Duration{1}), std::move(fn));
}

Timer QueueScheduler::_addTimer(Duration delay, Duration period, Task fn) {
  auto state = std::make_shared<Timer::State>();
  const auto key = std::make_pair(monoNow() + std::max(delay, Duration{0}), _nextSeq++);
  _timers.emplace(key, Entry{state, period, std::make_shared<Task>(std::move(fn))});
  state->onCancel = [this, key] { _timers.erase(key); };
  return Timer(state);
}

std::size_t QueueScheduler::activeTimerCount() const { return _timers.size(); }

std::optional<MonoTime> QueueScheduler::nextDue() const {
  if (_timers.empty()) return std::nullopt;
  return _timers.begin()->first.first;
}

bool QueueScheduler::runDueTimer(MonoTime now) {
  if (_timers.empty() || _timers.begin()->first.first > now) return false;
  auto node = _timers.extract(_timers.begin());
  Entry entry = std::move(node.mapped());
  const MonoTime due = node.key().first;
  // With due 100, period 10 and now 135, the next due time is 135, not 110: one catch-up tick,
  // then 145.
  if (entry.period.count() > 0) {
    // Fixed rate; a late loop does not fire a backlog of ticks.
    const auto key = std::make_pair(std::max(due + entry.period, now), _nextSeq++);
    entry.state->onCancel = [this, key] { _timers.erase(key); };
    // The timer is re-armed before its callback runs, so the callback can cancel it; this copy
    // keeps the function alive when that erases the entry.
    auto fn = entry.fn;
    _timers.emplace(key, std::move(entry));
    (*fn)();
  } else {
    entry.state->active = false;
    entry.state->onCancel = nullptr;
    (*entry.fn)();
  }
  return true;
}

}  // namespace zentik
