/*
 * Posts callbacks from a second thread, starts timers and completes a future, then runs Qt's event
 * loop on the main thread until the expected results are in. The callbacks write to plain locals
 * without a lock, which works because they run on the thread that calls processEvents.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>
#include <vector>

#include "platform/runtime/future.h"
#include "platform/qt/qt_scheduler.h"

namespace zentik {
namespace {

int argc = 1;
char arg0[] = "test";
char* argv[] = {arg0, nullptr};

// The Qt adapter: posts from other threads arrive on the main thread in
// order, timers fire and cancelled ones do not, coroutines resume.
TEST(QtScheduler, RunsPostsTimersAndCoroutinesOnTheMainThread) {
  QCoreApplication app(argc, argv);
  QtScheduler scheduler;
  Scheduler::Scope scope(scheduler);
  const auto mainThread = std::this_thread::get_id();

  std::vector<int> posted;
  std::thread other([&] {
    for (int i = 0; i < 5; ++i) scheduler.post([&posted, i, mainThread] {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        posted.push_back(i);
      });
  });
  other.join();

  bool fired = false, cancelledFired = false;
  int ticks = 0;
  scheduler.oneShot(std::chrono::milliseconds(5), [&] { fired = true; });
  Timer cancelled = scheduler.oneShot(std::chrono::milliseconds(5), [&] { cancelledFired = true; });
  cancelled.cancel();
  Timer tick = scheduler.periodic(std::chrono::milliseconds(2), [&] {
    if (++ticks == 3) tick.cancel();
  });
  Completer<int> c;
  // The lambda temporary dies at the end of this statement, so the future comes in as a parameter,
  // which the coroutine frame keeps; a capture would dangle.
  auto doubled = [](Future<int> f) -> Future<int> { co_return 2 * co_await f; }(c.future());
  scheduler.post([c]() mutable { c.complete(4); });

  QElapsedTimer guard;
  guard.start();
  // Asks for exactly 3 ticks: a cancel that failed could let the count run past it.
  while (!(fired && ticks == 3 && doubled.isCompleted() && posted.size() == 5) && guard.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_EQ(posted, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(fired);
  EXPECT_FALSE(cancelledFired);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(doubled.get(), 8);
}

}  // namespace
}  // namespace zentik
