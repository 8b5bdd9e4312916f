#pragma once
// The task queue and timer list shared by the virtual-time scheduler of the
// tests and the plain event loop of the Qt-free programs.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "platform/runtime/scheduler.h"

namespace zentik {

class QueueScheduler : public Scheduler {
 public:
  ~QueueScheduler() override { closeMailbox(); }

  void post(Task task) override;
  Timer oneShot(Duration delay, Task fn) override;
  Timer periodic(Duration period, Task fn) override;

 protected:
  // Number of timers that are still armed (cancelled ones are not counted).
  std::size_t activeTimerCount() const;
  // Runs queued tasks until the queue is empty (tasks posted meanwhile run
  // too). Returns how many ran.
  std::size_t runPosted();
  // The due time of the earliest armed timer.
  std::optional<MonoTime> nextDue() const;
  // Runs the earliest armed timer if it is due at `now`. Returns whether one ran.
  bool runDueTimer(MonoTime now);
  // Blocks the calling thread until a task is posted or `until` passes.
  // Returns whether a task is waiting.
  bool waitForPost(std::chrono::steady_clock::time_point until);
  bool hasPosted() const;
  // Wakes a thread blocked in waitForPost.
  void wake();

 private:
  struct Entry {
    std::shared_ptr<Timer::State> state;
    Duration period{0};  // zero for a one-shot timer
    std::shared_ptr<Task> fn;
  };
  Timer _addTimer(Duration delay, Duration period, Task fn);

  mutable std::mutex _mutex;
  std::condition_variable _cv;
  std::deque<Task> _posted;
  bool _woken = false;
  // Ordered by due time, then by creation, so equal due times keep their order.
  std::map<std::pair<MonoTime, std::uint64_t>, Entry> _timers;
  std::uint64_t _nextSeq = 0;
};

}  // namespace zentik
