/*
 * Checks the new-shot animation in two layers: pure functions that turn elapsed time into tick,
 * burst, whiteness, score pop and ripple values, and the animator that supplies the elapsed time
 * frame by frame. Tables pin the functions at their key points. The animator runs on virtual time,
 * so frames come only when a test advances the clock, and both their count and their times are
 * exact. The motion preference is shared by the whole process, so tests that change it must set it
 * back.
 */
#include "app/ui/new_shot_animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/ui/motion_preference.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using std::chrono::milliseconds;
using std::chrono::microseconds;

// --- timing functions --------------------------------------------------------

TEST(NewShotTiming, FollowTheTimeline) {
  // A burst or whiteness of -1 means that the value isn't checked in that row. The tick falls
  // linearly from 630 to 900 ms, so at 765 ms it is (900 - 765) / 270 = 0.5.
  const struct {
    int ms;
    double tick, burst, whiteness;
  } rows[] = {
      {-50, 1.0, 0.5, 1.0},  // before the start counts as the start
      {0, 1.0, 0.5, 1.0},    {150, 1.0, -1, 1.0},  {225, 1.0, -1, 0.5},   {300, 1.0, -1, 0.0},
      {450, 1.0, -1, 1.0},   {600, 1.0, 0.0, -1},  {630, 1.0, -1, -1},    {765, 0.5, 0.0, -1},
      {900, 0.0, 0.0, -1},   {1000, 0.0, 0.0, 0.0}, {1500, 0.0, 0.0, 0.0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    const Duration e = milliseconds(r.ms);
    EXPECT_NEAR(shotTickAt(e), r.tick, 1e-12);
    if (r.burst >= 0) {
      EXPECT_NEAR(burstAt(e), r.burst, 1e-12);
    }
    if (r.whiteness >= 0) {
      EXPECT_NEAR(zoneWhitenessAt(e), r.whiteness, 1e-12);
    }
  }
  // Between its key points the blink is linear: 40 % of the way from 300 to 450 ms.
  EXPECT_NEAR(zoneWhitenessAt(milliseconds(360)), 0.4, 1e-12);
  // Past 450 ms it fades over 550 ms: half way at 725 ms.
  EXPECT_NEAR(zoneWhitenessAt(milliseconds(725)), 0.5, 1e-12);
}

TEST(NewShotTiming, ScorePopsInThenSettles) {
  // The pop grows for 210 ms and settles by 700 ms. Times outside that span hold the first or last
  // value.
  const struct {
    int ms;
    ScorePop pop;
  } rows[] = {
      {-10, {1, 0.4, 0.85}}, {0, {1, 0.4, 0.85}}, {210, {1, 1, 1.22}}, {700, {0, 1, 1.0}}, {2000, {0, 1, 1.0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.ms);
    const ScorePop p = scorePopAt(milliseconds(r.ms));
    EXPECT_NEAR(p.tint, r.pop.tint, 1e-12);
    EXPECT_NEAR(p.opacity, r.pop.opacity, 1e-12);
    EXPECT_NEAR(p.scale, r.pop.scale, 1e-12);
  }
  // Growing and fading in, then shrinking and losing the tint.
  const ScorePop early = scorePopAt(milliseconds(100)), late = scorePopAt(milliseconds(450));
  EXPECT_EQ(early.tint, 1.0);
  EXPECT_GT(early.scale, 0.85);
  EXPECT_LT(early.scale, 1.22);
  EXPECT_GT(early.opacity, 0.4);
  EXPECT_LT(early.opacity, 1.0);
  EXPECT_GT(late.tint, 0.0);
  EXPECT_LT(late.tint, 1.0);
  EXPECT_GT(late.scale, 1.0);
  EXPECT_LT(late.scale, 1.22);
}

TEST(NewShotTiming, RipplesLiveInTheirOwnWindow) {
  // A ripple lives for 800 ms from its delay, start included and end excluded: with a delay of 180
  // ms it exists at 180 but no longer at 980. The rows one microsecond before the end are almost,
  // not exactly, at the final values, hence the wider tolerances below.
  const struct {
    Duration elapsed, delay;
    std::optional<Ripple> ripple;
  } rows[] = {
      {milliseconds(0), milliseconds(0), Ripple{0, 0.9, 10}},
      {milliseconds(0), milliseconds(180), std::nullopt},
      {milliseconds(-1), milliseconds(0), std::nullopt},
      {milliseconds(180), milliseconds(180), Ripple{0, 0.9, 10}},
      {microseconds(799'999), milliseconds(0), Ripple{28, 0, 2}},
      {milliseconds(800), milliseconds(0), std::nullopt},
      {microseconds(979'999), milliseconds(180), Ripple{28, 0, 2}},
      {milliseconds(980), milliseconds(180), std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.elapsed.count() << " us after start, delay " << r.delay.count());
    const auto got = rippleAt(r.elapsed, r.delay);
    // Must stop the test on a mismatch, since the lines below dereference both values.
    ASSERT_EQ(got.has_value(), r.ripple.has_value());
    if (!got) continue;
    EXPECT_NEAR(got->spread, r.ripple->spread, 1e-4);
    EXPECT_NEAR(got->opacity, r.ripple->opacity, 1e-5);
    EXPECT_NEAR(got->width, r.ripple->width, 1e-4);
  }
  // Moving out and fading: the band is wider, further and fainter at 200 ms than at 100.
  const Ripple a = *rippleAt(milliseconds(100), Duration(0)), b = *rippleAt(milliseconds(200), Duration(0));
  EXPECT_LT(a.spread, b.spread);
  EXPECT_GT(a.opacity, b.opacity);
  EXPECT_GT(a.width, b.width);
}

TEST(NewShotTiming, EaseOutIsTheCssCurve) {
  // Values of cubic-bezier(0, 0, 0.58, 1), worked out independently by
  // solving the curve's x for its parameter.
  EXPECT_EQ(easeOut(0.0), 0.0);
  EXPECT_EQ(easeOut(1.0), 1.0);
  EXPECT_NEAR(easeOut(0.5), 0.6846, 1e-4);
  EXPECT_NEAR(easeOut(0.25), 0.3781, 1e-4);
  EXPECT_NEAR(easeOut(0.75), 0.9065, 1e-4);
  // Starts from easeOut(0), so the first step must already rise.
  double last = 0;
  for (int i = 1; i <= 100; ++i) {
    const double v = easeOut(i / 100.0);
    EXPECT_GT(v, last);
    EXPECT_GE(v, i / 100.0);  // ease-out is never behind linear
    last = v;
  }
}

// --- the animator --------------------------------------------------------------

class NewShotAnimatorTest : public testing::VirtualTimeTest {
 protected:
  // Runs while the animator still exists, and keeps a test that reduced motion from affecting the
  // next one.
  ~NewShotAnimatorTest() override { MotionPreference::instance().setReduceAnimations(false); }

  // What each frame saw.
  std::vector<std::optional<Duration>> frames;
  // Declared after frames, which its callback fills, so the list is built before it and destroyed
  // after it. An empty entry means the animation is at rest.
  NewShotAnimator animator{[this] { frames.push_back(animator.elapsed()); }};
};

TEST_F(NewShotAnimatorTest, RunsOneSecondFrameByFrameThenRestsWithoutATimer) {
  animator.setTrigger(std::nullopt);
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(clock.activeTimerCount(), 0u);

  animator.setTrigger(7);
  // The first frame comes from within setTrigger, before any time passes.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0], Duration(0));
  EXPECT_EQ(clock.activeTimerCount(), 1u);

  clock.advance(milliseconds(500));
  // 29 × 16667 µs is 483343; the next frame would fall at 500.01 ms, just too late. With the frame
  // at zero that makes 30.
  EXPECT_EQ(animator.elapsed(), microseconds(483'343));  // the 29th frame, 16.667 ms apart
  EXPECT_EQ(frames.size(), 30u);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(*frames[i], *frames[i - 1]);

  // Goes past the 60th tick at 1000.02 ms, the first one beyond the full second.
  clock.advance(milliseconds(600));
  EXPECT_FALSE(animator.isRunning());
  EXPECT_EQ(frames.back(), std::nullopt);  // the resting picture ends it
  EXPECT_EQ(clock.activeTimerCount(), 0u);

  const auto count = frames.size();
  clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(frames.size(), count);
}

TEST_F(NewShotAnimatorTest, ASecondShotRestartsTheClock) {
  animator.setTrigger(1);
  clock.advance(milliseconds(300));
  // 17 ticks fit into 300 ms, so the last frame was at 283.3 ms.
  EXPECT_GT(*animator.elapsed(), milliseconds(280));
  animator.setTrigger(2);
  EXPECT_EQ(animator.elapsed(), Duration(0));
  EXPECT_EQ(clock.activeTimerCount(), 1u);
  clock.advance(milliseconds(900));
  EXPECT_TRUE(animator.isRunning());  // 1.2 s after the first shot, 0.9 s after the second
  // 53 ticks after the restart, 883.35 ms. Had the second shot not reset the time, the animation
  // would have ended by now.
  EXPECT_GT(*animator.elapsed(), milliseconds(880));
  clock.advance(milliseconds(120));
  EXPECT_FALSE(animator.isRunning());
  EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(NewShotAnimatorTest, StartsOnlyForANewPresentShot) {
  animator.setTrigger(4);  // first shown with a shot on screen: greets it once
  clock.advance(std::chrono::seconds(2));
  frames.clear();

  animator.setTrigger(4);  // the same shot again (a rebuild)
  // Already at rest, so clearing the shot calls for no further frame.
  animator.setTrigger(std::nullopt);  // cleared
  EXPECT_TRUE(frames.empty());
  animator.setTrigger(4);  // the same counter after a clear is a new shot on screen
  EXPECT_TRUE(animator.isRunning());
}

TEST_F(NewShotAnimatorTest, ReducedMotionKeepsItAtRest) {
  MotionPreference::instance().setReduceAnimations(true);
  animator.setTrigger(3);
  EXPECT_FALSE(animator.isRunning());
  // Nothing was running, so not even a resting frame is sent. Below, where an animation is cut
  // short, one is.
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(clock.activeTimerCount(), 0u);

  // Turned on mid-animation: the resting picture at once.
  MotionPreference::instance().setReduceAnimations(false);
  // A different number, since repeating the last one starts nothing.
  animator.setTrigger(4);
  clock.advance(milliseconds(100));
  MotionPreference::instance().setReduceAnimations(true);
  EXPECT_FALSE(animator.isRunning());
  EXPECT_EQ(frames.back(), std::nullopt);
  EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(NewShotAnimatorTest, FollowsTheDisplaysFrameRate) {
  animator.setFramePeriod(milliseconds(8));
  animator.setTrigger(1);
  clock.advance(milliseconds(80));
  // The frame at zero and ten more, 8 ms apart.
  EXPECT_EQ(frames.size(), 11u);
  animator.setFramePeriod(milliseconds(40));  // e.g. the window moved to another monitor
  clock.advance(milliseconds(80));
  // Two more at 40 ms. The running animation keeps its elapsed time, 80 + 80 ms, when the period
  // changes.
  EXPECT_EQ(frames.size(), 13u);
  EXPECT_EQ(animator.elapsed(), milliseconds(160));
}

TEST(MotionPreference, NotifiesChangesOnlyUntilCancelled) {
  auto& pref = MotionPreference::instance();
  std::vector<bool> seen;
  Subscription sub = pref.listen([&](bool v) { seen.push_back(v); });
  // Counts as unchanged only if the preference is off when the test begins, which is why the
  // fixture above switches it off again.
  pref.setReduceAnimations(false);  // unchanged
  pref.setReduceAnimations(true);
  pref.setReduceAnimations(true);
  EXPECT_TRUE(pref.reduceAnimations());
  sub.cancel();
  pref.setReduceAnimations(false);
  // One entry: repeated values aren't reported, and the change after cancel() isn't heard.
  EXPECT_EQ(seen, std::vector<bool>{true});
  EXPECT_FALSE(pref.reduceAnimations());
}

TEST(NewShotAnimator, DestroyedWhileRunningLeavesNoTimer) {
  VirtualScheduler clock;
  // Makes the virtual clock the current scheduler. It has to be in place before the animator is
  // created, which is given no clock of its own.
  Scheduler::Scope scope(clock);
  int frames = 0;
  {
    NewShotAnimator a([&] { ++frames; });
    a.setTrigger(1);
    clock.advance(milliseconds(50));
  }
  // The destructor must have stopped the timer by itself: a later tick would call into an object
  // that is gone.
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  const int seen = frames;
  clock.advance(std::chrono::seconds(2));
  EXPECT_EQ(frames, seen);
}

}  // namespace
}  // namespace zentik
