#pragma once
// The frame clock: a short run of time from 0 to its length, ticked once
// per display frame. Every animation of the UI runs on one: the new-shot
// greeting, fades and cross-fades.
//
// The element that owns it keeps the two ends of whatever moves (two colours,
// two opacities, two themes) and asks for the value at `progress()` on every
// frame; an animation with a schedule of its own reads `elapsed()` and keeps
// its timing as pure functions of it. The frames come from the main thread's
// scheduler (Scheduler::current()), so tests drive them in virtual time; a
// timer runs only while the clock does, so a still window has none.
//
//   FrameTween _fade{300ms, [this] { update(); }};
//   _fade.start();  // progress() runs 0 -> 1 over 300 ms, linearly
//
// `onFrame` is called on every frame and once more with progress() 1 when
// the run ends. A clock made with Motion::unlessReduced follows the
// reduce-animations setting (MotionPreference): while it is on, start()
// leaves the clock at its end without a frame call, and turning it on during
// a run ends the run at once with one more frame call. The frame interval is
// 60 Hz until told the display's (setFramePeriod, displayFramePeriod). Main
// thread only.

#include <functional>

#include "platform/runtime/scheduler.h"

class QScreen;

namespace zentik {

class FrameTween {
 public:
  enum class Motion { always, unlessReduced };

  FrameTween(Duration length, std::function<void()> onFrame, Motion motion = Motion::always);
  ~FrameTween();
  FrameTween(const FrameTween&) = delete;
  FrameTween& operator=(const FrameTween&) = delete;

  // Starts again from 0, also while running.
  void start();
  // Jumps to the end (progress 1) without a further frame call.
  void stop();

  bool isRunning() const { return _frames.isActive(); }
  // Time since the start at the latest frame, whole microseconds; the
  // length at rest.
  Duration elapsed() const { return _elapsed; }
  // 0 at the start, 1 at the end and at rest, as of the latest frame.
  double progress() const;
  // The same read from the clock now, between frames too.
  double progressNow() const;

  // The display's frame interval; a running clock keeps to the new one from
  // now on.
  void setFramePeriod(Duration period);

  // The frame interval until told the display's: 60 Hz.
  static constexpr Duration framePeriod = std::chrono::microseconds(16'667);
  // The frame interval of `screen`, or the 60 Hz one when it does not say.
  static Duration displayFramePeriod(const QScreen* screen);

 private:
  void onTick();
  double progressAt(Duration elapsed) const;
  Duration elapsedNow() const;

  Duration _length;
  std::function<void()> _onFrame;
  Motion _motionRule;
  Duration _period = framePeriod;
  MonoTime _startedAt{};
  Duration _elapsed;
  Timer _frames;
  Subscription _motion;
};

}  // namespace zentik
