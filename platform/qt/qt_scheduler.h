#pragma once
// The product's scheduler: the Qt event loop of the main thread.

#include <QObject>

#include "platform/runtime/scheduler.h"

namespace zentik {

class QtScheduler : public Scheduler {
 public:
  // Must be created on the main thread, after the QCoreApplication.
  QtScheduler();
  ~QtScheduler() override;

  void post(Task task) override;
  Timer oneShot(Duration delay, Task fn) override;
  Timer periodic(Duration period, Task fn) override;
  MonoTime monoNow() const override { return std::chrono::steady_clock::now(); }
  WallTime wallNow() const override { return std::chrono::system_clock::now(); }

 private:
  Timer _start(Duration interval, bool repeat, Task fn);
  QObject* _context;
};

}  // namespace zentik
