#include "app/ui/widgets/frame_tween.h"

#include <algorithm>

namespace zentik {

FrameTween::FrameTween(Duration length, std::function<void()> onFrame)
    : _length(length), _onFrame(std::move(onFrame)) {}

FrameTween::~FrameTween() { _frames.cancel(); }

void FrameTween::start() {
  Scheduler& scheduler = Scheduler::current();
  _frames.cancel();
  _startedAt = scheduler.monoNow();
  _progress = 0.0;
  _frames = scheduler.periodic(framePeriod, [this] { onTick(); });
}

void FrameTween::stop() {
  _frames.cancel();
  _progress = 1.0;
}

void FrameTween::onTick() {
  const auto elapsed = std::chrono::duration_cast<Duration>(Scheduler::current().monoNow() - _startedAt);
  const double t = _length.count() <= 0 ? 1.0 : double(elapsed.count()) / double(_length.count());
  _progress = std::clamp(t, 0.0, 1.0);
  if (_progress >= 1.0) _frames.cancel();
  _onFrame();
}

}  // namespace zentik
