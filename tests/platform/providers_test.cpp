/*
 * Covers the life of provider values in a container: creation on first use, rebuilding after a
 * watched change, notification of listeners, overrides and disposal. The shared graph is small: a
 * label watches a counter and writes its builds and disposals to a log, which makes the order of
 * those steps visible. Tests change state through a notifier obtained from the container and then
 * read a provider or inspect what a listener collected. The last part keeps a notifier beyond its
 * container to see what a late call does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/runtime/future.h"
#include "platform/runtime/providers.h"
#include "tests/support/virtual_time.h"

namespace zentik {
namespace {

// A small graph: a counter notifier, a plain provider that watches it, and a
// record without value equality.
struct Counter : Notifier<int> {
  int build() override { return 0; }
  void set(int v) { setState(v); }
};
const NotifierProvider<Counter> counterProvider("counter");

struct Log {
  std::vector<std::string> lines;
};
const Provider<std::shared_ptr<Log>> logProvider("log", [](Ref&) { return std::make_shared<Log>(); });

// Reads the log but watches the counter, so only a counter change causes a rebuild.
const Provider<std::string> labelProvider("label", [](Ref& ref) {
  auto log = ref.read(logProvider);
  const int n = ref.watch(counterProvider);
  log->lines.push_back("build label " + std::to_string(n));
  // Captures n by value, so the line names the count of the build being disposed, not the new one.
  // Holding the log by shared pointer keeps it usable whenever the callback runs.
  ref.onDispose([log, n] { log->lines.push_back("dispose label " + std::to_string(n)); });
  return "count " + std::to_string(n);
});

struct Record {  // no operator==: every replacement is a change
  int value = 0;
};
struct RecordNotifier : Notifier<Record> {
  Record build() override { return {}; }
  void replace(Record r) { setState(r); }
};
const NotifierProvider<RecordNotifier> recordProvider("record");

const Provider<int> needsOverride("needsOverride", [](Ref&) -> int {
  throw StateError("needsOverride is overridden in main");
});

TEST(Providers, AreCreatedOnFirstUseAndKeptWithoutListeners) {
  int created = 0;
  Provider<int> counted("counted", [&](Ref&) { return ++created; });
  ProviderContainer c;
  EXPECT_EQ(created, 0);
  {
    // Listening is already a first use and creates the value, so the reads below find 1 instead of
    // creating a 2.
    auto sub = c.listen(counted, [](int, int) {});
    sub.cancel();
  }
  EXPECT_EQ(c.read(counted), 1);
  EXPECT_EQ(c.read(counted), 1) << "kept after its last listener went away";
  EXPECT_EQ(created, 1);
}

TEST(Providers, AWatchedChangeRebuildsTheDependentAfterItsDisposalCallbacks) {
  ProviderContainer c;
  auto log = c.read(logProvider);
  EXPECT_EQ(c.read(labelProvider), "count 0");
  c.readNotifier(counterProvider)->set(3);
  EXPECT_EQ(c.read(labelProvider), "count 3");
  // The old build's callback runs before the new build starts: "dispose label 0" stands ahead of
  // "build label 3".
  EXPECT_EQ(log->lines, (std::vector<std::string>{"build label 0", "dispose label 0", "build label 3"}));
}

TEST(Providers, ListenFiresOnChangesOnlyNeverForTheInitialOrAnEqualValue) {
  ProviderContainer c;
  std::vector<std::pair<int, int>> seen;
  // The returned subscription is discarded, yet the listener goes on hearing changes: only an
  // explicit cancel ends it.
  c.listen(counterProvider, [&](int prev, int next) { seen.emplace_back(prev, next); });
  auto counter = c.readNotifier(counterProvider);
  counter->set(0);  // equal: no notification
  counter->set(2);
  counter->set(2);
  counter->set(5);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 2}, {2, 5}}));
}

TEST(Providers, ASelectorListenFiresOnlyWhenTheSelectedValueChanges) {
  ProviderContainer c;
  std::vector<bool> seen;
  c.listenSelected(counterProvider, [](int v) { return v >= 10; }, [&](bool, bool next) { seen.push_back(next); });
  auto counter = c.readNotifier(counterProvider);
  // The counter starts at 0, so the selection starts false. 1 and 2 keep it false, 10 turns it
  // true, 11 changes nothing, 3 turns it false, 4 changes nothing and 12 turns it true: three
  // calls for seven sets.
  for (int v : {1, 2, 10, 11, 3, 4, 12}) counter->set(v);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

TEST(Providers, StatesWithoutValueEqualityAlwaysNotify) {
  ProviderContainer c;
  int notified = 0;
  c.listen(recordProvider, [&](const Record&, const Record&) { ++notified; });
  auto n = c.readNotifier(recordProvider);
  // Holds the same number as the initial state, but without an operator== the container cannot
  // tell, so it counts as a change.
  n->replace(Record{0});
  n->replace(Record{0});
  EXPECT_EQ(notified, 2);
}

TEST(Providers, OverridesReplaceCreationAndAMissingOneFailsWithItsMessage) {
  ProviderContainer plain;
  try {
    plain.read(needsOverride);
    FAIL() << "expected a StateError";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "needsOverride is overridden in main");
  }
  // The override supplies the value directly, so the throwing creation function does not run in
  // this container.
  ProviderContainer overridden({needsOverride.overrideWithValue(7)});
  EXPECT_EQ(overridden.read(needsOverride), 7);
}

TEST(Providers, DisposalCallbacksRunOnlyWhenTheRootScopeIsDestroyedNewestFirst) {
  // Shared with the callbacks, because they write to it while the container is being destroyed and
  // the test reads it afterwards.
  auto order = std::make_shared<std::vector<std::string>>();
  Provider<int> base("base", [order](Ref& ref) {
    ref.onDispose([order] { order->push_back("base"); });
    return 1;
  });
  Provider<int> top("top", [order, &base](Ref& ref) {
    ref.onDispose([order] { order->push_back("top"); });
    return ref.watch(base) + 1;
  });
  {
    ProviderContainer c;
    EXPECT_EQ(c.read(top), 2);
    auto sub = c.listen(top, [](int, int) {});
    sub.cancel();
    EXPECT_TRUE(order->empty()) << "losing listeners disposes nothing";
  }
  // top registers its callback before its watch creates base, so merely reversing the
  // registrations would put base first. The dependent goes before what it depends on.
  EXPECT_EQ(*order, (std::vector<std::string>{"top", "base"}));
}

// The top bar and the keyboard shortcuts keep notifiers' operations; one of
// them may fire after the root scope has been destroyed (the window closing).
// Run under AddressSanitizer too: a late use must not touch freed memory.
struct Switch : Notifier<bool> {
  bool build() override {
    ref().watch(labelProvider);  // ties it to the container's other elements
    return false;
  }
  void set(bool v) {
    // The late call passes this check, since the state is still true and v is false. It then fails
    // in setState, before the log is looked up through ref().
    if (v == state()) return;
    setState(v);
    ref().read(logProvider)->lines.push_back(v ? "on" : "off");
  }
};
const NotifierProvider<Switch> switchProvider("switch");

TEST(Providers, ANotifierUsedAfterItsScopeIsGoneChangesNothingAndSaysSo) {
  // Shared ownership keeps the notifier object itself alive after the container has gone; only its
  // link to the scope ends.
  std::shared_ptr<Switch> kept;
  int heard = 0;
  {
    ProviderContainer c;
    kept = c.readNotifier(switchProvider);
    auto sub = c.listen(switchProvider, [&](bool, bool) { ++heard; });
    kept->set(true);
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(kept->mounted());
  }
  EXPECT_FALSE(kept->mounted());
  try {
    kept->set(false);
    FAIL() << "a late operation reached the destroyed scope";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "the notifier's provider scope has been destroyed");
  }
  EXPECT_TRUE(kept->state()) << "the state of a destroyed scope stays as it was";
  EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace zentik
