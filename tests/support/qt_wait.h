#pragma once
// Runs the Qt event loop of a test until a condition holds, for what arrives
// from outside the program (D-Bus answers, window-system events, other
// threads), with a generous limit so that a fault fails instead of hanging.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace zentik::testing {

inline bool processUntil(const std::function<bool()>& done, int limitMs = 5000) {
  QElapsedTimer guard;
  guard.start();
  while (!done() && guard.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  return done();
}

}  // namespace zentik::testing
