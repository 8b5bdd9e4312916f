#include "platform/qt/qt_scheduler.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace zentik {

QtScheduler::QtScheduler() : _context(new QObject()) {}

QtScheduler::~QtScheduler() {
  closeMailbox();
  delete _context;
}

void QtScheduler::post(Task task) {
  // Queued to the context's (main) thread; safe from any thread.
  QMetaObject::invokeMethod(_context, std::move(task), Qt::QueuedConnection);
}

Timer QtScheduler::oneShot(Duration delay, Task fn) { return _start(delay, false, std::move(fn)); }

Timer QtScheduler::periodic(Duration period, Task fn) { return _start(period, true, std::move(fn)); }

Timer QtScheduler::_start(Duration interval, bool repeat, Task fn) {
  auto state = std::make_shared<Timer::State>();
  auto* timer = new QTimer(_context);
  timer->setSingleShot(!repeat);
  // Short timers (burst gaps, read windows) need precision; long ones may
  // be coalesced by the system to save wake-ups.
  timer->setTimerType(interval < std::chrono::seconds(1) ? Qt::PreciseTimer : Qt::CoarseTimer);
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(interval).count();
  timer->setInterval(static_cast<int>(std::max<long long>(0, ms)));
  QPointer<QTimer> guard(timer);
  QObject::connect(timer, &QTimer::timeout, timer, [state, repeat, fn = std::move(fn), timer] {
    if (!state->active) return;
    if (!repeat) {
      state->active = false;
      state->onCancel = nullptr;
      timer->deleteLater();
    }
    fn();
  });
  state->onCancel = [guard] {
    if (guard) {
      guard->stop();
      guard->deleteLater();
    }
  };
  timer->start();
  return Timer(state);
}

}  // namespace zentik
