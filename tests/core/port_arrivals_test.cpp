// The arrival watcher of the platform, on both: it waits with no timeout,
// so only a stop wakes it.

#include <gtest/gtest.h>

#include "tests/core/port_arrivals_watcher.h"

namespace zentik {
namespace {

TEST_F(PortArrivalWatcher, AStopWakesTheWaitAndEndsTheWorker) {
  ASSERT_TRUE(clock.pumpUntil([&] { return ready || ended; }));
  ASSERT_TRUE(ready);
  worker->kill();
  EXPECT_TRUE(worker->hasEnded()) << "the worker was still waiting after the stop";
  EXPECT_TRUE(clock.pumpUntil([&] { return ended; }));
  EXPECT_TRUE(notices.empty());
}

}  // namespace
}  // namespace zentik
