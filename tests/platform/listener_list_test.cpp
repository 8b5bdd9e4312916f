#include "platform/runtime/listener_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentik {
namespace {

TEST(ListenerList, ListenersHearEveryValueInOrderUntilCancelled) {
  ListenerList<int> list;
  std::vector<std::string> heard;
  Subscription a = list.add([&](int v) { heard.push_back("a" + std::to_string(v)); });
  Subscription b = list.add([&](int v) { heard.push_back("b" + std::to_string(v)); });
  list.notify(1);
  a.cancel();
  list.notify(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"a1", "b1", "b2"}));
  EXPECT_FALSE(a.isActive());
  EXPECT_TRUE(b.isActive());
}

TEST(ListenerList, ChangesMadeByAListenerDuringARound) {
  ListenerList<int> list;
  std::vector<std::string> heard;
  Subscription second, late;
  Subscription first = list.add([&](int v) {
    heard.push_back("first" + std::to_string(v));
    first.cancel();   // itself
    second.cancel();  // one still to come in this round
    late = list.add([&](int w) { heard.push_back("late" + std::to_string(w)); });
  });
  second = list.add([&](int v) { heard.push_back("second" + std::to_string(v)); });
  list.notify(1);
  list.notify(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"first1", "late2"}));
}

TEST(ListenerList, ASubscriptionMayOutliveItsList) {
  Subscription kept;
  {
    ListenerList<int> list;
    kept = list.add([](int) {});
  }
  kept.cancel();
  EXPECT_FALSE(kept.isActive());
}

// A stream's delivery: each call waits in a queue, and what happens to a
// subscription before its call runs decides whether it runs.
TEST(ListenerList, LaterCallsSkipWhatWasCancelledMeanwhileAndTheLastRoundEndsEach) {
  ListenerList<std::string> list;
  std::vector<std::function<void()>> queue;
  const auto defer = [&queue](std::function<void()> call) { queue.push_back(std::move(call)); };
  const auto run = [&queue] {
    auto due = std::exchange(queue, {});
    for (auto& call : due) call();
  };
  std::vector<std::string> heard;
  Subscription a = list.add([&](const std::string& v) { heard.push_back("a:" + v); });
  Subscription b = list.add([&](const std::string& v) { heard.push_back("b:" + v); });

  list.notifyLater(defer, "one");
  Subscription late = list.add([&](const std::string& v) { heard.push_back("late:" + v); });
  a.cancel();  // after the value was sent, before it arrives
  EXPECT_TRUE(heard.empty()) << "nothing is called before the queue runs";
  run();
  EXPECT_EQ(heard, (std::vector<std::string>{"b:one"}));

  heard.clear();
  list.endLater(defer, "last");
  EXPECT_TRUE(list.empty());
  list.notifyLater(defer, "after");  // no one left to tell
  EXPECT_TRUE(b.isActive()) << "a subscription ends as its listener is told";
  run();
  EXPECT_EQ(heard, (std::vector<std::string>{"b:last", "late:last"}));
  EXPECT_FALSE(b.isActive());
  EXPECT_FALSE(late.isActive());
}

TEST(ListenerList, ListenersOfNoValue) {
  ListenerList<> list;
  int calls = 0;
  Subscription s = list.add([&] { ++calls; });
  list.notify();
  s.cancel();
  list.notify();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(list.empty()) << "a cancelled listener leaves the list at once";
}

}  // namespace
}  // namespace zentik
