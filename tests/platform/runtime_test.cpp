/*
 * Checks timers, streams, futures and coroutines against a clock that moves only when the test
 * moves it. The fixture supplies that clock, and posted work stays queued until a test calls
 * flush, runPosted or advance, so the expectations before and after such a call pin down what is
 * immediate and what is deferred. Logs filled by callbacks record the exact order of delivery. The
 * last tests set up their own scheduler in an inner scope and let it end with a resumption still
 * queued, to see what becomes of the suspended coroutine frames.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime/future.h"
#include "platform/runtime/stream.h"
#include "tests/support/virtual_scheduler.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

using namespace std::chrono_literals;

using testing::VirtualTimeTest;

using Runtime = VirtualTimeTest;

TEST_F(Runtime, TimersFireAtTheirDueTimesInOrderAndCanBeCancelled) {
  std::vector<std::string> log;
  auto at = [&](const char* what) { return [&log, what] { log.push_back(what); }; };
  // The returned handle is discarded here and for a and c, yet they fire: dropping a Timer does
  // not cancel it.
  clock.oneShot(100ms, at("b"));
  clock.oneShot(50ms, at("a"));
  clock.oneShot(100ms, at("c"));  // same due time as b: after b
  Timer cancelled = clock.oneShot(70ms, at("never"));
  int ticks = 0;
  Timer tick = clock.periodic(40ms, [&] { ++ticks; });

  clock.advance(60ms);
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  // Time stands at 60 ms, so this comes 10 ms before the timer is due.
  cancelled.cancel();
  clock.advance(40ms);  // t = 100
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
  // The period counts from creation with no tick at 0: ticks fall at 40 and 80 ms, and the next
  // would be at 120.
  EXPECT_EQ(ticks, 2);
  tick.cancel();
  clock.advance(1s);
  EXPECT_EQ(ticks, 2);
  EXPECT_FALSE(tick.isActive());
  EXPECT_EQ(clock.activeTimerCount(), 0u);
}

TEST_F(Runtime, TimeAdvancesOnBothClocksButTheWallClockCanStepAlone) {
  const auto mono0 = clock.monoNow();
  const auto wall0 = clock.wallNow();
  clock.advance(1500ms);
  EXPECT_EQ(clock.monoNow() - mono0, 1500ms);
  EXPECT_EQ(clock.wallNow() - wall0, 1500ms);
  clock.stepWallClock(-1h);
  EXPECT_EQ(clock.monoNow() - mono0, 1500ms);
  // The step adds to the time already elapsed: 1.5 s forward and one hour back leave the wall
  // clock 3598.5 s behind its start.
  EXPECT_EQ(clock.wallNow() - wall0, 1500ms - 1h);
}

TEST_F(Runtime, AValueAddedDuringDeliveryReachesListenersAfterThatDeliveryReturns) {
  StreamController<int> c;
  std::vector<std::string> log;
  c.stream().listen([&](int v) {
    log.push_back("a" + std::to_string(v));
    if (v == 1) {
      c.add(2);
      log.push_back("a1-end");
    }
  });
  c.stream().listen([&](int v) { log.push_back("b" + std::to_string(v)); });
  c.add(1);
  EXPECT_TRUE(log.empty()) << "delivery is asynchronous";
  clock.flush();
  // a1-end before a2 shows that add did not call the listener from within itself; b1 before a2
  // shows that 1 reached both listeners before 2 reached either.
  EXPECT_EQ(log, (std::vector<std::string>{"a1", "a1-end", "b1", "a2", "b2"}));
}

TEST_F(Runtime, LateListenersSeeOnlyLaterValuesAndCancelledOnesNothing) {
  StreamController<int> c;
  std::vector<int> early, late;
  auto sub = c.stream().listen([&](int v) { early.push_back(v); });
  c.add(1);
  c.stream().listen([&](int v) { late.push_back(v); });
  c.add(2);
  sub.cancel();  // 1 and 2 were on their way: dropped
  c.add(3);
  clock.flush();
  EXPECT_TRUE(early.empty());
  // Who receives a value is settled at add, not at delivery: 1 was still queued when this listener
  // joined, yet it does not get it.
  EXPECT_EQ(late, (std::vector<int>{2, 3}));
}

TEST_F(Runtime, CloseTellsListenersAfterPendingValuesAndDropsLaterAdds) {
  StreamController<int> c;
  std::vector<std::string> log;
  c.stream().listen([&](int v) { log.push_back(std::to_string(v)); }, [&] { log.push_back("done"); });
  c.add(1);
  auto closed = c.close();
  c.add(2);
  EXPECT_TRUE(c.isClosed());
  clock.flush();
  EXPECT_TRUE(closed.isCompleted());
  EXPECT_EQ(log, (std::vector<std::string>{"1", "done"}));
}

// A relay hands a value on within its own delivery, so a chain of streams
// costs one queued hop; what an earlier add() has still on its way keeps
// its place before it.
TEST_F(Runtime, ARelayedValueGoesOnAtOnceButNeverAheadOfOneStillOnItsWay) {
  StreamController<int> source;
  StreamController<int> relayed;
  std::vector<std::string> log;
  source.stream().listen([&](int v) {
    relayed.relay(v);
    log.push_back("relayed " + std::to_string(v));
  });
  relayed.stream().listen([&](int v) { log.push_back("got " + std::to_string(v)); });
  source.add(1);
  // A queued hop for the second stream would make this 2, or leave "got 1" out of the log below.
  EXPECT_EQ(clock.runPosted(), 1u) << "one hop for the whole chain";
  EXPECT_EQ(log, (std::vector<std::string>{"got 1", "relayed 1"}));

  log.clear();
  source.add(2);
  relayed.add(3);  // still on its way when 2 is relayed
  clock.flush();
  // The delivery of 2 was queued first, so it runs first, but relay finds 3 pending on its stream
  // and queues 2 behind it.
  EXPECT_EQ(log, (std::vector<std::string>{"relayed 2", "got 3", "got 2"}));

  relayed.close();
  clock.flush();
  log.clear();
  source.add(4);
  clock.flush();
  EXPECT_EQ(log, (std::vector<std::string>{"relayed 4"})) << "nothing after close";
}

Future<int> twice(Future<int> f) { co_return 2 * co_await f; }
Future<void> failing() {
  // Suspends once, so the throw happens in a resumption run by the scheduler and not inside the
  // caller's call.
  co_await Future<void>::done();
  throw StateError("broken");
}
Future<std::string> catching() {
  try {
    co_await failing();
  } catch (const StateError& e) {
    co_return std::string("caught ") + e.what();
  }
  co_return "nothing";
}

TEST_F(Runtime, CoroutinesAwaitCompletersAndPropagateErrors) {
  Completer<int> c;
  auto f = twice(c.future());
  EXPECT_FALSE(f.isCompleted());
  c.complete(21);
  EXPECT_FALSE(f.isCompleted()) << "continuations run through the scheduler";
  clock.flush();
  ASSERT_TRUE(f.isCompleted());
  EXPECT_EQ(f.get(), 42);

  auto g = catching();
  clock.flush();
  EXPECT_EQ(g.get(), "caught broken");

  auto h = failing();
  clock.flush();
  EXPECT_THROW(h.get(), StateError);
}

TEST_F(Runtime, CompletesWithinReportsWhetherTheLimitWasKept) {
  Completer<void> slow, quick;
  auto a = completesWithin(slow.future(), 2s);
  auto b = completesWithin(quick.future(), 2s);
  clock.advance(1s);
  quick.complete();
  clock.flush();
  EXPECT_TRUE(b.get());
  EXPECT_FALSE(a.isCompleted());
  clock.advance(1s);
  // The limit is now reached, 1 s + 1 s, and slow was never completed; running out of time gives
  // false, not an error.
  EXPECT_FALSE(a.get());
}

// Sets the shared bool when destroyed. As a local of a coroutine it lives in the frame, so the
// bool tells whether that frame was destroyed.
struct Flag {
  std::shared_ptr<bool> f;
  ~Flag() { *f = true; }
};

Future<void> waitsOnce(std::shared_ptr<bool> destroyed) {
  Flag flag{std::move(destroyed)};
  co_await Future<void>::done();  // resumption queued, never run
}

Future<void> awaitsAnother(std::shared_ptr<bool> destroyed, std::shared_ptr<bool> innerDestroyed) {
  Flag flag{std::move(destroyed)};
  co_await waitsOnce(std::move(innerDestroyed));
}

TEST(RuntimeTeardown, ACoroutineWhoseResumptionIsDroppedWithTheSchedulerIsDestroyed) {
  auto destroyed = std::make_shared<bool>(false);
  {
    VirtualScheduler s;
    Scheduler::Scope scope(s);
    // Locals go in reverse order: the future first, then the scope, then the scheduler with the
    // queued resumption.
    auto f = waitsOnce(destroyed);
    EXPECT_FALSE(*destroyed);
  }
  EXPECT_TRUE(*destroyed);
}

// The outer frame waits on the inner one's future, which holds the outer
// frame's resumption: only the inner frame's failure breaks that circle.
TEST(RuntimeTeardown, WhatAwaitsADroppedCoroutineGoesWithItAndItsFutureFails) {
  auto outer = std::make_shared<bool>(false);
  auto inner = std::make_shared<bool>(false);
  // Declared outside the block so that it outlives the scheduler and can still be asked for its
  // result.
  Future<void> f;
  {
    VirtualScheduler s;
    Scheduler::Scope scope(s);
    f = awaitsAnother(outer, inner);
  }
  EXPECT_TRUE(*inner);
  EXPECT_TRUE(*outer);
  ASSERT_TRUE(f.isCompleted());
  EXPECT_THROW(f.get(), StateError);
}

}  // namespace
}  // namespace zentik
