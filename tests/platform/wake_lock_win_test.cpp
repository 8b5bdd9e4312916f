// The Windows wake lock against the system's own execution state.

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/wake_lock.h"

namespace zentik {
namespace {

// The calling thread's execution state, read without changing it (a call
// without ES_CONTINUOUS leaves a continuous state as it is).
EXECUTION_STATE executionState() { return SetThreadExecutionState(0); }

TEST(WakeLock, KeepsTheDisplayAndTheSystemAwakeWhileHeld) {
  const auto lock = systemWakeLock();
  struct Case {
    bool hold;
    EXECUTION_STATE state;
  };
  for (const Case c : {Case{true, ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED}, Case{false, ES_CONTINUOUS},
                       Case{true, ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED},
                       Case{true, ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED}, Case{false, ES_CONTINUOUS}}) {
    SCOPED_TRACE(c.hold ? "held" : "released");
    auto done = lock->toggle(c.hold);
    EXPECT_TRUE(done.isCompleted());
    EXPECT_EQ(executionState(), c.state);
  }
}

}  // namespace
}  // namespace zentik
