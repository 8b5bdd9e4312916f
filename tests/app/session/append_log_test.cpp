/*
 * Checks that equality between logs goes by the items and their order, not by whether two logs
 * share storage. One log is grown, an older copy and a branch are taken from it, and a table of
 * pairs is compared both ways round.
 */
#include "app/session/append_log.h"

#include <gtest/gtest.h>

namespace zentik {
namespace {

AppendLog<int> logOf(std::initializer_list<int> items) {
  AppendLog<int> log;
  for (int i : items) log.push_back(i);
  return log;
}

TEST(AppendLog, LogsAreEqualWhenTheyHoldEqualItemsInOrderWhereverTheyKeepThem) {
  AppendLog<int> grown = logOf({1, 2});
  const AppendLog<int> older = grown;  // shares the items, sees two
  // Growing the original after the copy leaves older at two items, so the two compare unequal
  // although one came from the other.
  grown.push_back(3);
  AppendLog<int> branch = older;
  branch.push_back(9);  // copies its own items first
  struct Case {
    const char* what;
    AppendLog<int> a, b;
    bool equal;
  };
  const Case cases[] = {
      {"a copy", grown, grown, true},
      {"an older copy of the same items", older, grown, false},
      {"the same items kept apart", older, logOf({1, 2}), true},
      {"as many items, another last one", branch, grown, false},
      {"as many items, the same ones, kept apart", grown, logOf({1, 2, 3}), true},
      {"empty and empty", AppendLog<int>(), logOf({}), true},
      {"empty and one", AppendLog<int>(), logOf({1}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

}  // namespace
}  // namespace zentik
