#include "platform/scheduler.h"

#include <atomic>
#include <ctime>
#include <stdexcept>

namespace zentik {

namespace {
std::atomic<Scheduler*> g_current{nullptr};
}

void Timer::cancel() {
  if (!_state || !_state->active) return;
  _state->active = false;
  if (_state->onCancel) {
    auto release = std::move(_state->onCancel);
    _state->onCancel = nullptr;
    release();
  }
}

bool Scheduler::Mailbox::post(Task task) {
  std::lock_guard lock(_mutex);
  if (!_scheduler) return false;
  _scheduler->post(std::move(task));
  return true;
}

void Scheduler::closeMailbox() {
  std::lock_guard lock(_mailbox->_mutex);
  _mailbox->_scheduler = nullptr;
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
