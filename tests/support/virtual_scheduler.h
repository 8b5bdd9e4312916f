#pragma once
// Virtual time for tests: nothing happens until the test lets time pass, and
// then timers fire exactly at their due times, in order, each followed by the
// tasks it queued.

#include <chrono>
#include <functional>

#include "platform/runtime/queue_scheduler.h"

namespace zentik {

class VirtualScheduler : public QueueScheduler {
 public:
  // The wall clock starts at 2026-03-14 10:00:00 UTC unless told otherwise.
  explicit VirtualScheduler(WallTime wallStart = defaultWallStart());

  MonoTime monoNow() const override { return _mono; }
  WallTime wallNow() const override { return _wall; }

  // Runs queued tasks until none is left; no time passes.
  void flush();
  // The same, telling how many tasks ran: the queued hops a value took.
  using QueueScheduler::runPosted;
  // Lets `d` of time pass: queued tasks, then every timer due within `d` at
  // its due time (each followed by the tasks it queued).
  void advance(Duration d);
  // Steps only the wall clock (forwards or backwards), as a user or NTP would.
  void stepWallClock(Duration d) { _wall += d; }

  // For tests that involve real threads: runs queued tasks and waits (in real
  // time, up to `realTimeout`) for threads to post more, until `done` holds.
  // Virtual time does not move.
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds realTimeout = std::chrono::milliseconds(5000));

  // Number of timers that are still armed (cancelled ones are not counted):
  // a finished animation or wait leaves none behind.
  using QueueScheduler::activeTimerCount;

  static WallTime defaultWallStart();

 private:
  MonoTime _mono;
  WallTime _wall;
};

}  // namespace zentik
