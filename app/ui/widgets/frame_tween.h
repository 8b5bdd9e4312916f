#pragma once
// A short transition from 0 to 1, ticked once per display frame.
//
// The element that owns it keeps the two ends of whatever moves (two colours,
// two opacities, two themes) and asks for the value at `progress()` on every
// frame. The frames come from the main thread's scheduler
// (Scheduler::current()), so tests drive them in virtual time; a timer runs
// only while the transition does, so a still window has none.
//
//   FrameTween _fade{300ms, [this] { update(); }};
//   _fade.start();  // progress() runs 0 -> 1 over 300 ms, linearly
//
// `onFrame` is called on every frame and once more with progress() 1 when
// the transition ends. Main thread only.

#include <functional>

#include "platform/runtime/scheduler.h"

namespace zentik {

class FrameTween {
 public:
  FrameTween(Duration length, std::function<void()> onFrame);
  ~FrameTween();
  FrameTween(const FrameTween&) = delete;
  FrameTween& operator=(const FrameTween&) = delete;

  // Starts again from 0, also while running.
  void start();
  // Jumps to the end (progress 1) without a further frame call.
  void stop();

  bool isRunning() const { return _frames.isActive(); }
  // 0 at the start, 1 at the end and at rest.
  double progress() const { return _progress; }

  // The display's frame interval (60 Hz unless told otherwise).
  static constexpr Duration framePeriod = std::chrono::microseconds(16'667);

 private:
  void onTick();

  Duration _length;
  std::function<void()> _onFrame;
  MonoTime _startedAt{};
  double _progress = 1.0;
  Timer _frames;
};

}  // namespace zentik
