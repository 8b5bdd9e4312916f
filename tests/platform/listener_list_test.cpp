/*
 * Checks who hears a value when subscriptions are cancelled or added between rounds, in the middle
 * of one, or after the list is gone. The first two tests log every call as text and compare the
 * whole log, so a missing, extra or misplaced call fails them.
 */
#include "platform/listener_list.h"

#include <gtest/gtest.h>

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
  // Declared before the list hears anything, because the first listener cancels one and assigns
  // the other by reference during round 1.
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
  // late joins during round 1 but hears only 2.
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

}  // namespace
}  // namespace zentik
