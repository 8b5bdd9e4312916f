#pragma once
// Runs the Qt event loop of a test until a condition holds, for what arrives
// from outside the program (D-Bus answers, window-system events, other
// threads), with a generous limit so that a fault fails instead of hanging.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

#include "platform/virtual_scheduler.h"

namespace zentik::testing {

inline bool processUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// While it lives, virtual time moves on by `step` at every turn of the Qt
// event loop: for code under test that runs an event loop of its own until
// a timer of the main thread's scheduler ends it.
class TimePassesWhileWaiting {
 public:
  TimePassesWhileWaiting(VirtualScheduler& clock, Duration step) {
    QObject::connect(&_ticks, &QTimer::timeout, [&clock, step] { clock.advance(step); });
    _ticks.start(0);
  }

 private:
  QTimer _ticks;
};

}  // namespace zentik::testing
