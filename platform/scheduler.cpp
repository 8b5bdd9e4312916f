/*
 * Holds the process-wide current scheduler, timer cancellation, the mailbox through which other
 * threads reach a scheduler, and conversion of wall time to local calendar fields. A mailbox
 * forwards posts until closeMailbox clears its pointer; after that it refuses them and tells
 * residents at once that the scheduler has gone.
 */
#include "platform/scheduler.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <stdexcept>

namespace zentik {

namespace {
std::atomic<Scheduler*> g_current{nullptr};
}

void Timer::cancel() {
  if (!_state || !_state->active) return;
  // Cleared before the hook runs, so a nested or repeated cancel() returns early.
  _state->active = false;
  if (_state->onCancel) {
    auto release = std::move(_state->onCancel);
    _state->onCancel = nullptr;
    release();
  }
}

bool Scheduler::Mailbox::post(Task task) {
  // Held across the forwarded post, so closeMailbox cannot finish while a post is still using the
  // scheduler.
  std::lock_guard lock(_mutex);
  if (!_scheduler) return false;
  _scheduler->post(std::move(task));
  return true;
}

void Scheduler::Mailbox::add(const std::weak_ptr<Resident>& resident) {
  {
    std::lock_guard lock(_mutex);
    if (_scheduler) {
      // Residents that have gone are pruned now and then, so that a day of
      // short-lived ports does not grow the list.
      if (_residents.size() >= _pruneAt) {
        std::erase_if(_residents, [](const auto& r) { return r.expired(); });
        // If 10 of 16 residents survive, the next prune waits until 20 are listed, which keeps the
        // scans rare.
        _pruneAt = std::max<std::size_t>(16, 2 * _residents.size());
      }
      _residents.push_back(resident);
      return;
    }
  }
  if (auto r = resident.lock()) r->schedulerGone();
}

void Scheduler::closeMailbox() {
  std::vector<std::weak_ptr<Resident>> residents;
  {
    std::lock_guard lock(_mailbox->_mutex);
    _mailbox->_scheduler = nullptr;
    // Taking the list means a second close finds it empty and notifies nobody twice.
    residents.swap(_mailbox->_residents);
  }
  // Outside the lock: what a resident lets go of may make or close ports.
  for (const auto& weak : residents) {
    if (auto r = weak.lock()) r->schedulerGone();
  }
}

Scheduler& Scheduler::current() {
  Scheduler* s = g_current.load(std::memory_order_acquire);
  if (!s) throw std::logic_error("no scheduler is installed for the main thread");
  return *s;
}

Scheduler* Scheduler::currentOrNull() { return g_current.load(std::memory_order_acquire); }

void Scheduler::setCurrent(Scheduler* scheduler) { g_current.store(scheduler, std::memory_order_release); }

LocalDateTime toLocal(WallTime time) {
  const auto sinceEpoch = time.time_since_epoch();
  // Floor keeps the remainder non-negative before 1970: -0.25 s gives second -1 and 750000
  // microseconds.
  auto secs = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - secs);
  std::time_t t = static_cast<std::time_t>(secs.count());
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  // tm counts years from 1900 and months from 0.
  return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                       tm.tm_min,         tm.tm_sec,     static_cast<int>(micros.count())};
}

}  // namespace zentik
