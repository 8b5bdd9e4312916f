/*
 * Turns periodic scheduler ticks into a progress value. Each tick measures the time since
 * _startedAt instead of counting frames, so late ticks do not lengthen a run. At rest _elapsed
 * equals _length, which is why progress() is 1 before the first start too.
 */
#include "app/ui/widgets/frame_tween.h"

#include <QScreen>
#include <algorithm>

#include "app/ui/motion_preference.h"

namespace zentik {

FrameTween::FrameTween(Duration length, std::function<void()> onFrame, Motion motion)
    : _length(length), _onFrame(std::move(onFrame)), _motionRule(motion), _elapsed(length) {
  if (motion == Motion::unlessReduced) {
    _motion = MotionPreference::instance().listen([this](bool reduce) {
      if (reduce && isRunning()) {
        // Stopped before the call, so that _onFrame already reads progress 1.
        stop();
        _onFrame();
      }
    });
  }
}

FrameTween::~FrameTween() {
  // Both callbacks capture this, so they are cancelled before the members go.
  _motion.cancel();
  _frames.cancel();
}

void FrameTween::start() {
  if (_motionRule == Motion::unlessReduced && MotionPreference::instance().reduceAnimations()) return;
  Scheduler& scheduler = Scheduler::current();
  _frames.cancel();
  _startedAt = scheduler.monoNow();
  _elapsed = Duration(0);
  _frames = scheduler.periodic(_period, [this] { onTick(); });
}

void FrameTween::stop() {
  _frames.cancel();
  _frames = Timer();
  _elapsed = _length;
}

double FrameTween::progressAt(Duration elapsed) const {
  // A length of zero counts as finished, which also avoids dividing by it. Otherwise 75 ms of 300
  // ms gives 0.25.
  if (_length <= Duration(0)) return 1.0;
  return std::clamp(static_cast<double>(elapsed.count()) / static_cast<double>(_length.count()), 0.0, 1.0);
}

Duration FrameTween::elapsedNow() const {
  return std::chrono::round<Duration>(Scheduler::current().monoNow() - _startedAt);
}

double FrameTween::progress() const { return progressAt(_elapsed); }

double FrameTween::progressNow() const { return isRunning() ? progressAt(elapsedNow()) : 1.0; }

void FrameTween::setFramePeriod(Duration period) {
  if (period <= Duration(0) || period == _period) return;
  _period = period;
  if (isRunning()) {
    _frames.cancel();
    // _startedAt is left alone, so progress carries on without a jump.
    _frames = Scheduler::current().periodic(_period, [this] { onTick(); });
  }
}

Duration FrameTween::displayFramePeriod(const QScreen* screen) {
  if (!screen || screen->refreshRate() <= 1) return framePeriod;
  // 144 Hz gives 6944 microseconds.
  return std::chrono::round<Duration>(std::chrono::duration<double>(1.0 / screen->refreshRate()));
}

void FrameTween::onTick() {
  const Duration e = elapsedNow();
  if (e >= _length) {
    stop();
  } else {
    _elapsed = e;
  }
  _onFrame();
}

}  // namespace zentik
