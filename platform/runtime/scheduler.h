#pragma once
// The main thread's event source: posted tasks, one-shot and periodic timers,
// a monotonic clock for measuring gaps and a wall clock for the times shown.
//
// The product runs on the Qt implementation (platform/qt), tests on the
// virtual-time one (tests/support/virtual_scheduler.h), and the Qt-free
// tools and the Windows test programs on the plain event loop (event_loop.h).

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/runtime/subscription.h"

namespace zentik {

using Duration = std::chrono::microseconds;
using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// A timer's handle: cancel() stops it, and its callback does not run again.
// A one-shot timer is no longer active once it has run.
using Timer = Subscription;

class Scheduler {
 public:
  using Task = std::function<void()>;

  // Something on the main thread that waits for posts from other threads,
  // such as a port's listener. When the scheduler goes, nothing can reach it
  // any more, so it lets go of what it holds; a listener that keeps its own
  // owner alive would otherwise never be freed.
  class Resident {
   public:
    virtual ~Resident() = default;
    // Called on the main thread while the scheduler goes.
    virtual void schedulerGone() = 0;
  };

  // The address other threads post to. It outlives the scheduler: once the
  // scheduler has gone, what is posted to it is dropped instead of reaching
  // freed memory (a worker may still answer after the main thread's scope
  // has ended).
  class Mailbox {
   public:
    explicit Mailbox(Scheduler* scheduler) : _scheduler(scheduler) {}
    // Safe from any thread; returns whether the task was queued.
    bool post(Task task);
    // Tells `resident` when the scheduler goes, unless it has gone first (or
    // at once, if the scheduler has already gone).
    void add(const std::weak_ptr<Resident>& resident);

   private:
    friend class Scheduler;
    std::mutex _mutex;
    Scheduler* _scheduler;
    std::vector<std::weak_ptr<Resident>> _residents;
    std::size_t _pruneAt = 16;
  };

  Scheduler() : _mailbox(std::make_shared<Mailbox>(this)) {}
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;
  virtual ~Scheduler() { closeMailbox(); }

  std::shared_ptr<Mailbox> mailbox() const { return _mailbox; }

  // Queues a task for the main thread. Safe from any thread. Tasks run in the
  // order they were posted.
  virtual void post(Task task) = 0;
  // Runs `fn` once after `delay`.
  virtual Timer oneShot(Duration delay, Task fn) = 0;
  // Runs `fn` every `period` until cancelled.
  virtual Timer periodic(Duration period, Task fn) = 0;

  virtual MonoTime monoNow() const = 0;
  virtual WallTime wallNow() const = 0;

  // The scheduler of the main thread. Set once by the program (or a test
  // fixture) before anything asynchronous starts.
  static Scheduler& current();
  static Scheduler* currentOrNull();
  static void setCurrent(Scheduler* scheduler);

  // Installs a scheduler for one scope and restores the earlier one after.
  class Scope {
   public:
    explicit Scope(Scheduler& s) : _previous(currentOrNull()) { setCurrent(&s); }
    ~Scope() { setCurrent(_previous); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Scheduler* _previous;
  };

 protected:
  // Every scheduler's destructor calls this first, before it takes apart
  // what post() uses; later posts through the mailbox are dropped.
  void closeMailbox();

 private:
  std::shared_ptr<Mailbox> _mailbox;
};

}  // namespace zentik
