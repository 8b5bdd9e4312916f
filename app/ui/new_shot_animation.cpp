/*
 * Turns elapsed time into the greeting's drawing values and decides when its clock starts. The
 * timing functions keep no state: they scale the time to a clamped fraction, then ease it or
 * interpolate linearly. The animator keeps the last trigger and the clock, whose elapsed time the
 * element feeds to these functions.
 */
#include "app/ui/new_shot_animation.h"

#include <algorithm>
#include <array>
#include <utility>

namespace zentik {

namespace {

// (elapsed - start) / length, in microseconds, clamped to 0..1.
double progress(Duration elapsed, Duration start, Duration length) {
  // Both counts become doubles first, as an integer division would drop the fraction; length must
  // not be zero.
  const double p = static_cast<double>((elapsed - start).count()) / static_cast<double>(length.count());
  return std::clamp(p, 0.0, 1.0);
}

// One coordinate of the ease-out Bezier: control values 0 and c, ends 0 and 1.
double bezier(double c1, double c2, double s) {
  const double r = 1.0 - s;
  return 3.0 * r * r * s * c1 + 3.0 * r * s * s * c2 + s * s * s;
}

}  // namespace

double easeOut(double t) {
  if (t <= 0.0) return 0.0;
  if (t >= 1.0) return 1.0;
  // x(s) rises strictly on 0..1, so halving the interval finds the curve
  // parameter for t to the last bit.
  double lo = 0.0, hi = 1.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (bezier(0.0, 0.58, mid) < t ? lo : hi) = mid;
  }
  // The same parameter put into the y coordinate, with control values 0 and 1, gives the eased
  // value.
  return bezier(0.0, 1.0, (lo + hi) / 2.0);
}

double shotTickAt(Duration elapsed) {
  const double p = progress(elapsed, Duration(0), std::chrono::milliseconds(900));
  if (p < 0.7) return 1.0;
  // At 765 ms p is 0.85, giving 1 - 0.15 / 0.3 = 0.5.
  return 1.0 - (p - 0.7) / (1.0 - 0.7);
}

ScorePop scorePopAt(Duration elapsed) {
  const double p = progress(elapsed, Duration(0), std::chrono::milliseconds(700));
  if (p < 0.3) {
    const double t = easeOut(p / 0.3);
    // At t = 1 the scale is 0.85 + 0.37 = 1.22, where the second phase starts, so the number does
    // not jump.
    return {1.0, 0.4 + 0.6 * t, 0.85 + 0.37 * t};
  }
  const double t = easeOut((p - 0.3) / 0.7);
  return {1.0 - t, 1.0, 1.22 + (1.0 - 1.22) * t};
}

std::optional<Ripple> rippleAt(Duration elapsed, Duration delay) {
  constexpr Duration length = std::chrono::milliseconds(800);
  if (elapsed < delay || elapsed >= delay + length) return std::nullopt;
  const double t = easeOut(progress(elapsed, delay, length));
  return Ripple{28.0 * t, 0.9 * (1.0 - t), 10.0 - 8.0 * t};
}

double zoneWhitenessAt(Duration elapsed) {
  struct Key {
    double at, value;
  };
  static constexpr std::array<Key, 5> keys{{{0.0, 1.0}, {0.15, 1.0}, {0.3, 0.0}, {0.45, 1.0}, {1.0, 0.0}}};
  const double p = progress(elapsed, Duration(0), newShotAnimationLength);
  for (std::size_t k = 1; k < keys.size(); ++k) {
    // The first key at or after p ends the segment: p = 0.225 falls between 0.15 and 0.3, giving 1
    // - 0.075 / 0.15 = 0.5.
    if (p <= keys[k].at) {
      const Key& a = keys[k - 1];
      const Key& b = keys[k];
      return a.value + (b.value - a.value) * (p - a.at) / (b.at - a.at);
    }
  }
  return keys.back().value;
}

double burstAt(Duration elapsed) {
  return 0.5 * (1.0 - easeOut(progress(elapsed, Duration(0), std::chrono::milliseconds(600))));
}

// --- the animator -----------------------------------------------------------

NewShotAnimator::NewShotAnimator(std::function<void()> onFrame)
    : _onFrame(std::move(onFrame)),
      _clock(newShotAnimationLength, [this] { _onFrame(); }, FrameTween::Motion::unlessReduced) {}

void NewShotAnimator::setTrigger(Trigger trigger) {
  const bool first = !std::exchange(_triggerSeen, true);
  const bool changed = first || trigger != _trigger;
  _trigger = trigger;
  // A cleared trigger is already stored here, so the same counter coming back afterwards counts as
  // a change and starts the clock again.
  if (!changed || !trigger) return;
  _clock.start();
  // The greeting's first picture at once, not a frame later.
  if (_clock.isRunning()) _onFrame();
}

std::optional<Duration> NewShotAnimator::elapsed() const {
  return _clock.isRunning() ? std::optional(_clock.elapsed()) : std::nullopt;
}

}  // namespace zentik
