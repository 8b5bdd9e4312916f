#include "platform/runtime/scheduler.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace zentik {

namespace {
std::atomic<Scheduler*> g_current{nullptr};
}

bool Scheduler::Mailbox::post(Task task) {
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

}  // namespace zentik
