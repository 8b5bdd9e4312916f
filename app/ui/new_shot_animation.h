#pragma once
// The one-second greeting of a new shot, shared by the target and the score.
//
// Timing is a set of pure functions of the time elapsed since the animation
// started (negative times count as its start):
//
//   burstAt          0 to 600 ms   the whole-face flash: white alpha 0.5 easing out to 0
//   zoneWhitenessAt  0 to 1 s      the lit zone's blink: white until 150 ms, red at 300,
//                                  white at 450, back to red at 1 s (0 = red, 1 = white)
//   rippleAt         delay to delay + 800 ms   a band leaving the zone's outline:
//                                  spread 0 to 28 units, opacity 0.9 to 0, width 10 to 2;
//                                  none outside its window
//   scorePopAt       0 to 700 ms   the score number: grows from 85 % to 122 % at 210 ms
//                                  while fading in, then settles to 100 %; tinted red
//                                  until 210 ms, the tint gone at 700 ms
//   shotTickAt       0 to 900 ms   the shot number's highlight: 1 until 630 ms, 0 at 900
//
// "Easing out" is the cubic Bezier curve with control points (0, 0) and
// (0.58, 1).
//
// NewShotAnimator runs one animated element on a frame clock (FrameTween)
// of one second. Tell it the shot being shown (its counter) with
// setTrigger; a new counter starts the clock from zero, also during a
// running animation. While it runs, the clock ticks once per display frame
// and calls `onFrame`, where the element repaints with elapsed(); after one
// second it stops, calls `onFrame` once more with elapsed() none (the
// resting picture) and leaves no timer behind. When the desktop asks for
// reduced motion (MotionPreference) it stays at rest.
//
// Typical use in a widget:
//
//   NewShotAnimator _animator{[this] { update(); }};
//   void setShot(std::optional<Shot> s) { ...; _animator.setTrigger(s ? s->count : none); }
//   void paintEvent(QPaintEvent*) { ... paint with _animator.elapsed() ... }
//
// The frames come from the main thread's scheduler (Scheduler::current()),
// so tests drive them in virtual time. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/ui/widgets/frame_tween.h"
#include "platform/runtime/scheduler.h"

namespace zentik {

inline constexpr Duration newShotAnimationLength = std::chrono::seconds(1);
// How long after a picture at rest the target and the readout prepare what
// a new shot's first frame needs (images, fonts): long enough for the
// window's first frames at the start to come out first, far shorter than
// finding a Hub takes.
inline constexpr std::chrono::milliseconds newShotPreparationDelay{200};

struct Ripple {
  double spread;   // distance of the band's middle from the zone's outline, drawing units
  double opacity;  // 0 to 1
  double width;    // drawing units
};

struct ScorePop {
  double tint;     // 0 to 1: how far the number is tinted towards the hit colour
  double opacity;  // 0 to 1
  double scale;    // 1 is the number's resting size
};

// The standard ease-out curve, for t in 0..1.
double easeOut(double t);

double shotTickAt(Duration elapsed);
ScorePop scorePopAt(Duration elapsed);
std::optional<Ripple> rippleAt(Duration elapsed, Duration delay);
double zoneWhitenessAt(Duration elapsed);
double burstAt(Duration elapsed);

class NewShotAnimator {
 public:
  using Trigger = std::optional<std::int64_t>;

  // `onFrame` is called on every frame of a running animation and once when
  // it ends or is cut short.
  explicit NewShotAnimator(std::function<void()> onFrame);
  NewShotAnimator(const NewShotAnimator&) = delete;
  NewShotAnimator& operator=(const NewShotAnimator&) = delete;

  // The shot on show, none without one. The first call starts the animation
  // if a shot is present, so a view that appears while a shot is on screen
  // greets it once; later calls start it when the trigger changes to a
  // present value. Clearing the shot starts nothing.
  void setTrigger(Trigger trigger);

  // Time since the animation started, whole microseconds; none at rest.
  std::optional<Duration> elapsed() const;
  bool isRunning() const { return _clock.isRunning(); }

  // The display's frame interval (60 Hz unless told otherwise).
  void setFramePeriod(Duration period) { _clock.setFramePeriod(period); }

 private:
  std::function<void()> _onFrame;
  bool _triggerSeen = false;
  Trigger _trigger;
  FrameTween _clock;
};

}  // namespace zentik
