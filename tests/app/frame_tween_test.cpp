#include "app/ui/widgets/frame_tween.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/ui/motion_preference.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using std::chrono::milliseconds;

class FrameTweenTest : public testing::VirtualTimeTest {
 protected:
  ~FrameTweenTest() override { MotionPreference::instance().setReduceAnimations(false); }

  // The progress each frame saw.
  std::vector<double> frames;
  FrameTween tween{milliseconds(100), [this] { frames.push_back(tween.progress()); }};
  FrameTween greeting{milliseconds(100), [this] { frames.push_back(greeting.progress()); },
                      FrameTween::Motion::unlessReduced};
};

TEST_F(FrameTweenTest, RunsFrameByFrameToItsEndThenLeavesNoTimer) {
  EXPECT_EQ(tween.progress(), 1.0);  // at rest: at its end
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  tween.start();
  EXPECT_EQ(tween.progress(), 0.0);
  EXPECT_TRUE(frames.empty());  // the first frame comes with the display's
  clock.advance(FrameTween::framePeriod);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_NEAR(frames[0], 0.16667, 1e-5);
  EXPECT_EQ(tween.elapsed(), FrameTween::framePeriod);
  clock.advance(milliseconds(200));
  // Frames every 1/60 s, five within the 100 ms and the one just past, which
  // reads 1 and is the last.
  ASSERT_EQ(frames.size(), 6u);
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
  EXPECT_EQ(frames.back(), 1.0);
  EXPECT_FALSE(tween.isRunning());
  EXPECT_EQ(tween.elapsed(), milliseconds(100));
  EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(FrameTweenTest, RestartsFromZeroAndStopsAtItsEndWithoutAFrame) {
  tween.start();
  clock.advance(milliseconds(60));
  tween.start();
  EXPECT_EQ(tween.progress(), 0.0);
  clock.advance(milliseconds(60));
  EXPECT_TRUE(tween.isRunning());  // 120 ms after the first start, 60 after the second
  EXPECT_LT(frames.back(), 0.61);
  const auto count = frames.size();
  tween.stop();
  EXPECT_EQ(tween.progress(), 1.0);
  EXPECT_EQ(tween.progressNow(), 1.0);
  EXPECT_FALSE(tween.isRunning());
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  clock.advance(milliseconds(200));
  EXPECT_EQ(frames.size(), count);
}

TEST_F(FrameTweenTest, ReadNowItRunsAheadOfItsLatestFrame) {
  tween.start();
  clock.advance(milliseconds(25));  // the latest frame was at 16.7 ms
  EXPECT_NEAR(tween.progress(), 0.16667, 1e-5);
  EXPECT_DOUBLE_EQ(tween.progressNow(), 0.25);
}

TEST_F(FrameTweenTest, FollowsTheDisplaysFrameInterval) {
  tween.setFramePeriod(milliseconds(8));
  tween.start();
  clock.advance(milliseconds(40));
  EXPECT_EQ(frames.size(), 5u);
  tween.setFramePeriod(milliseconds(20));  // moved to another monitor mid-run
  clock.advance(milliseconds(40));
  EXPECT_EQ(frames.size(), 7u);
  EXPECT_DOUBLE_EQ(frames.back(), 0.8);
  EXPECT_EQ(FrameTween::displayFramePeriod(nullptr), FrameTween::framePeriod);
}

TEST_F(FrameTweenTest, OnlyAClockThatAsksFollowsReducedMotion) {
  MotionPreference::instance().setReduceAnimations(true);
  greeting.start();
  EXPECT_FALSE(greeting.isRunning());
  EXPECT_EQ(greeting.progress(), 1.0);
  tween.start();  // a plain clock runs all the same
  EXPECT_TRUE(tween.isRunning());
  tween.stop();
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  EXPECT_TRUE(frames.empty());

  // Turned on mid-run: the end at once, told in one more frame.
  MotionPreference::instance().setReduceAnimations(false);
  greeting.start();
  tween.start();
  clock.advance(milliseconds(20));
  frames.clear();
  MotionPreference::instance().setReduceAnimations(true);
  EXPECT_FALSE(greeting.isRunning());
  EXPECT_EQ(frames, std::vector<double>{1.0});
  EXPECT_TRUE(tween.isRunning());
}

TEST(FrameTween, DestroyedWhileRunningLeavesNoTimerAndNoListener) {
  VirtualScheduler clock;
  Scheduler::Scope scope(clock);
  int frames = 0;
  {
    FrameTween t(milliseconds(100), [&] { ++frames; }, FrameTween::Motion::unlessReduced);
    t.start();
    clock.advance(milliseconds(20));
  }
  const int seen = frames;
  EXPECT_EQ(clock.activeTimerCount(), 0u);
  MotionPreference::instance().setReduceAnimations(true);  // would call a gone clock
  MotionPreference::instance().setReduceAnimations(false);
  clock.advance(milliseconds(200));
  EXPECT_EQ(frames, seen);
}

}  // namespace
}  // namespace zentik
