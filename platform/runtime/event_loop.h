#pragma once
// A plain real-time event loop for programs without Qt (the Windows test
// programs, command-line tools).

#include <atomic>
#include <functional>

#include "platform/runtime/queue_scheduler.h"

namespace zentik {

class EventLoop : public QueueScheduler {
 public:
  MonoTime monoNow() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }

  // Runs until quit() is called.
  void run();
  // Safe from any thread.
  void quit();
  // Runs until `done` holds or `timeout` passes; returns whether it holds.
  bool runUntil(const std::function<bool()>& done, Duration timeout);

 private:
  bool _runOnce(std::chrono::steady_clock::time_point until);
  std::atomic<bool> _quit{false};
};

}  // namespace zentik
